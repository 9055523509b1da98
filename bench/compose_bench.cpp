// Frames per second of composing a 1280 x 720 window from eight full-screen layers of mixed
// blend modes, with one and with two composition workers.
#include <benchmark/benchmark.h>

#include <cstring>
#include <iterator>
#include <vector>

#include "engine/engine.h"
#include "engine/subsystems.h"
#include "graphics/composition.h"
#include "graphics/layer_tree.h"
#include "graphics/worker_pool.h"
#include "host/headless/headless_host.h"

namespace {

constexpr int width = 1280;
constexpr int height = 720;

struct LayerSetup {
    const char* name;
    int blend_mode;
    int opacity;
    bool alpha;
    bool masked;
};

// The back layer is opaque; everything above it blends, so nothing is skipped as hidden.
constexpr LayerSetup scene[] = {
    {"bg", nv::blend_normal, 256, false, false},
    {"add", nv::blend_add, 200, false, false},
    {"multiply", nv::blend_multiply, 256, false, false},
    {"screen", nv::blend_screen, 256, true, false},
    {"overlay", nv::blend_overlay, 160, false, false},
    {"fade", nv::blend_normal, 180, true, false},
    {"soft", nv::blend_soft_light, 256, true, false},
    {"wipe", nv::blend_normal, 256, false, true},
};

void fill(nv::LayerRecord& r, std::uint32_t seed) {
    r.width = width;
    r.height = height;
    nv::CgBuffer& store = r.pixels.overwrite();
    nv::allocate_cg_buffer(store, width, height);
    for (int y = 0; y < height; ++y) {
        auto* row = store.row(y);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t v = (static_cast<std::uint32_t>(x) * 2654435761u) ^ (static_cast<std::uint32_t>(y) * 40503u) ^ seed;
            std::memcpy(row + 4 * x, &v, 4);
        }
    }
}

void ComposeEightLayers(benchmark::State& state) {
    nv::host::HeadlessHost host({});
    nv::Engine e(host);
    nv::EngineScope scope(e);
    e.windows[0].created = true;
    e.windows[0].client_width = width;
    e.windows[0].client_height = height;
    e.windows[0].screen_width = width;
    e.windows[0].screen_height = height;
    nv::select_pixel_routines(e);
    nv::create_layer_tree(e);
    e.layers.workers = std::make_unique<nv::WorkerPool>(static_cast<int>(state.range(0)));

    nv::TreeNode* mask = nv::create_image_layer(e, "W0/mask", 0);
    nv::LayerRecord& m = nv::make_layer_record(*mask);
    fill(m, 7);
    m.visible = 0;
    std::uint32_t seed = 1;
    for (const LayerSetup& s : scene) {
        nv::TreeNode* node = nv::create_image_layer(e, std::string("W0/") + s.name, 1);
        nv::LayerRecord& r = nv::make_layer_record(*node);
        fill(r, seed++ * 0x9E3779B9u);
        r.blend_mode = static_cast<std::uint8_t>(s.blend_mode);
        r.opacity = static_cast<std::int16_t>(s.opacity);
        r.alpha_flag = s.alpha ? 1 : 0;
        if (s.masked) {
            r.mask_name = "mask";  // relative to the current CG folder W0
            r.mask_progress = 128;
            r.mask_softness = 64;
        }
    }
    nv::TreeNode* w0 = nv::find_layer(e, "W0", nv::LayerKind::folder);
    for (auto _ : state) {
        nv::mark_folder_changed(*w0);
        if (nv::compose_folder(e, *w0, false) != 0) state.SkipWithError("composition failed");
        nv::reset_change_rectangles(e);
    }
    state.counters["frames_per_second"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel(std::to_string(state.range(0)) + (state.range(0) == 1 ? " worker" : " workers"));
}
// The CPU column is the time of the whole process (every worker), which a loaded machine
// disturbs less than the elapsed time.
BENCHMARK(ComposeEightLayers)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// The memory floor of one frame: a frame reads every layer and the mask once and reads and
// writes the window's buffer once, 11 buffers of 1280 x 720 pixels moved in all; memcpy moves as
// many bytes by copying half as many.
void MemoryFloor(benchmark::State& state) {
    constexpr std::size_t layer_bytes = std::size_t{width} * height * 4;
    constexpr std::size_t buffers_moved = std::size(scene) + 3;  // layers, mask, window read and written
    const std::size_t copied = layer_bytes * buffers_moved / 2;
    std::vector<std::uint8_t> from(copied, 1), to(copied, 2);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), copied);
        benchmark::ClobberMemory();
    }
    state.counters["bytes_per_frame"] = static_cast<double>(copied * 2);
}
BENCHMARK(MemoryFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
