// The image set reader over arbitrary bytes, then its first entries shown in a layer the way
// the image-set command shows them: refuse or show, never crash, over-read or allocate from an
// unchecked size.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "graphics/image_set.h"
#include "graphics/layer_record.h"

#include "fuzz/fuzz_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzEngine fuzz;  // decoders report through the engine
    nv::ImageSetState& set = fuzz.engine.image_set;
    if (nv::image_set::read_image_set(std::vector<std::uint8_t>(data, data + size), set.file) !=
        nv::image_set::ReadProblem::none)
        return 0;
    set.name = "fuzz.dat";
    nv::TreeNode layer;
    nv::make_layer_record(layer);
    for (std::int64_t i = 0; i < 4 && static_cast<std::size_t>(i) < set.count(); ++i) {
        nv::show_image_set_entry(fuzz.engine, layer, i);
    }
    return 0;
}
