// The BMP decoder over arbitrary bytes: it must refuse or decode, never crash or over-read.
#include <cstddef>
#include <cstdint>

#include "engine/engine.h"
#include "graphics/image_decoders.h"
#include "host/headless/headless_host.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static nv::host::HeadlessHost host({});
    nv::Engine engine(host);
    nv::EngineScope scope(engine);
    engine.errors.shown = true;  // keep reports off the terminal
    nv::LayerImage image;
    nv::decode_bmp(nv::FileBytes(data, size), image, "fuzz.bmp");
    return 0;
}
