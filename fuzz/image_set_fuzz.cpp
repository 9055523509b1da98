// The image set reader over arbitrary bytes, then every entry shown the way the image-set
// command shows it: refuse or decode, never crash, over-read or allocate from an unchecked size.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "graphics/image_decoders.h"
#include "graphics/image_set_format.h"

#include "fuzz/fuzz_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzEngine fuzz;  // decoders report through the engine
    nv::image_set::ImageSetFile set;
    if (nv::image_set::read_image_set(std::vector<std::uint8_t>(data, data + size), set) !=
        nv::image_set::ReadProblem::none)
        return 0;
    for (std::size_t i = 0; i < set.entries.size() && i < 4; ++i) {
        nv::LayerImage colour, alpha;
        nv::decode_jpeg(set.colour(i), colour, "fuzz.set");
        nv::decode_jpeg(set.alpha(i), alpha, "fuzz.set");
    }
    return 0;
}
