// The GIF decoder over arbitrary bytes: it must refuse or decode, never crash or over-read.
#include <cstddef>
#include <cstdint>

#include "graphics/image_decoders.h"

#include "fuzz/fuzz_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzEngine fuzz;  // decoders report through the engine
    nv::LayerImage image;
    nv::decode_gif(nv::FileBytes(data, size), image, "fuzz.gif");
    return 0;
}
