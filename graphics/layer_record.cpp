// Counted sharing of layer records between CG tree nodes.
#include "graphics/layer_record.h"

namespace nv {

LayerRecordRef::LayerRecordRef(LayerRecord* shared) : record(shared) {}

LayerRecordRef::~LayerRecordRef() {
    // A count already at 0 or below means the record is not ours to free (it only happens when
    // saved data forced the count); leaking it is safer than freeing it twice.
    if (record == nullptr || record->ref_count <= 0) return;
    if (--record->ref_count == 0) delete record;
}

LayerRecord& make_layer_record(TreeNode& node) {
    auto* record = new LayerRecord;
    node.record = std::make_unique<LayerRecordRef>(record);
    return *record;
}

void share_layer_record(TreeNode& node, LayerRecord& record) {
    ++record.ref_count;
    node.record = std::make_unique<LayerRecordRef>(&record);
}

}  // namespace nv
