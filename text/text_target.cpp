/*
 * Resolves the message layer into a drawing target and lets a command choose which layer that is:
 * message_target reads the engine's current text node, set_message_layer finds a layer by path and
 * passes it to set_text_target, and mark_target_changed flags the node once drawing is done.
 */
#include "text/text_target.h"

#include "engine/engine.h"
#include "graphics/layer_tree.h"

namespace nv {

TextTarget message_target(Engine& e) {
    TreeNode* node = e.layers.text_target;
    if (node == nullptr) return {};
    LayerRecord* r = layer_of(*node);
    if (r == nullptr || !r->has_pixels()) return {};
    // Text is drawn into this store: a picture shared with other layers becomes the layer's own.
    return {&r->pixels.write(), &r->alpha_flag, node};
}

int set_message_layer(Engine& e, std::string_view path, std::string_view command_name) {
    std::string absolute;
    const PathStatus status = normalise_layer_path(e, path, absolute);
    if (status == PathStatus::error) return -1;
    // A path the normaliser reports as a folder is looked up as a folder layer; any other
    // successful path is looked up as an image layer.
    const LayerKind kind = status == PathStatus::folder ? LayerKind::folder : LayerKind::image;
    TreeNode* node = find_layer(e, absolute, kind);
    if (node == nullptr) {
        report_error_at(101250, true, command_name, path);
        return -1;
    }
    set_text_target(e, node);
    return 0;
}

void mark_target_changed(const TextTarget& target) {
    if (target.node != nullptr) mark_changed(*target.node);
}

}  // namespace nv
