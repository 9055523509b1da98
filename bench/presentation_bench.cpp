// Presenting a 1280 x 720 frame at 1920 x 1080: the software path (steepened bilinear scaling on
// the composition workers, then the scaled frame drawn 1:1) against the GPU path (the frame
// uploaded and drawn through the bicubic or sharpened-bilinear shader). The window benchmarks
// need a display (Xvfb will do, where Mesa's software rasteriser stands in for the GPU) and are
// skipped without one.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

#include "engine/engine.h"
#include "graphics/frame_scaling.h"
#include "graphics/presentation_geometry.h"
#include "graphics/worker_pool.h"
#include "host/headless/headless_host.h"
#include "host/sdl/sdl_host.h"

namespace {

// The frame is enlarged 1.5 times in each direction, to the output size below.
constexpr int screen_width = 1280, screen_height = 720;
constexpr int out_width = 1920, out_height = 1080;

// Builds a deterministic 1280 x 720 frame in which every pixel's four bytes come from its column
// and row.
nv::CgBuffer make_frame() {
    nv::CgBuffer frame;
    nv::allocate_cg_buffer(frame, screen_width, screen_height);
    for (int y = 0; y < screen_height; ++y) {
        auto* row = frame.row(y);
        for (int x = 0; x < screen_width; ++x) {
            const std::uint32_t v = (static_cast<std::uint32_t>(x) * 2654435761u) ^ (static_cast<std::uint32_t>(y) * 40503u);
            std::memcpy(row + 4 * x, &v, 4);
        }
    }
    return frame;
}

// Chooses the routine set from the processor's detected features.
const nv::PixelRoutineSet& routines() {
    return nv::pixel_routines_for(nv::choose_pixel_variant(nv::detect_processor_features(), true, true));
}

// The engine's own part of the software path: scaling alone.
void SoftwareBilinearScaling(benchmark::State& state) {
    const nv::CgBuffer frame = make_frame();
    // Two workers, matching the software path under test.
    const auto pool = std::make_unique<nv::WorkerPool>(2);
    // Output rows are packed, so the pitch is 1920 * 4 = 7680 bytes.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(out_width) * out_height * 4);
    for (auto _ : state) {
        nv::scale_bilinear(pool, routines().slots.cross_fade, frame, out.data(), out_width, out_height, out_width * 4);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(SoftwareBilinearScaling)->Unit(benchmark::kMillisecond)->UseRealTime();

// Opens a 1920 x 1080 SDL window, with GPU presentation or without it, and shows it. It returns
// null after marking the benchmark skipped, and callers then return at once.
std::unique_ptr<nv::host::SdlHost> open_window(bool gpu, benchmark::State& state) {
    std::string error;
    auto host = nv::host::SdlHost::create(error);
    if (!host) {
        state.SkipWithError(("no display: " + error).c_str());
        return nullptr;
    }
    nv::host::WindowDescription description{.title = "bench", .width = out_width, .height = out_height};
    description.gpu_presentation = gpu;
    if (!host->create_window(0, description)) {
        state.SkipWithError("no window");
        return nullptr;
    }
    host->show_window(0, true);
    nv::host::Event event;
    // The empty body discards every event already queued, so none of them is handled during
    // timing.
    while (host->poll_event(event)) {
    }
    return host;
}

// The whole software path in a window: scaling, then the scaled frame drawn.
void SoftwareBilinearInWindow(benchmark::State& state) {
    auto host = open_window(false, state);
    if (!host) return;
    const nv::CgBuffer frame = make_frame();
    const auto pool = std::make_unique<nv::WorkerPool>(2);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(out_width) * out_height * 4);
    for (auto _ : state) {
        nv::scale_bilinear(pool, routines().slots.cross_fade, frame, out.data(), out_width, out_height, out_width * 4);
        // Draws the already scaled frame at (0, 0).
        host->present(0, nv::host::FrameView{out.data(), out_width, out_height, out_width * 4}, 0, 0);
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(SoftwareBilinearInWindow)->Unit(benchmark::kMillisecond)->UseRealTime();

// Starts GPU presentation with the given filter and then presents the same frame repeatedly. The
// texture size comes from presentation_texture_extent, and the quad maps the 1280 x 720 frame onto
// the 1920 x 1080 window.
void GpuInWindow(benchmark::State& state, nv::host::GpuFilter filter) {
    auto host = open_window(true, state);
    if (!host) return;
    nv::host::GpuStartInfo info;
    if (host->start_gpu_presentation(filter, info) != nv::host::GpuStart::started) {
        state.SkipWithError("no OpenGL 3.3 or ES 2 context");
        return;
    }
    const nv::CgBuffer frame = make_frame();
    nv::PresentationSizes sizes{nv::presentation_texture_extent(screen_width), nv::presentation_texture_extent(screen_height),
                                screen_width, screen_height, out_width, out_height, 0, 0};
    nv::host::GpuFrame g;
    g.frame = nv::host::FrameView{frame.pixels.data(), screen_width, screen_height, static_cast<int>(frame.pitch())};
    g.texture_width = sizes.texture_width;
    g.texture_height = sizes.texture_height;
    g.filter = filter;
    g.quad = nv::quad_vertices(nv::presentation_quad(sizes, false, 0));
    // The texture is created on the first frame only; clearing the flag after it makes later
    // frames upload into the same texture.
    g.create_texture = true;
    for (auto _ : state) {
        // The loop stops at the first refused frame, since every later frame would fail too.
        if (host->present_gpu_frame(g) != nv::host::GpuPresent::shown) {
            state.SkipWithError("frame refused");
            break;
        }
        g.create_texture = false;
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    // The label is the second capability string when there is one, and empty otherwise.
    state.SetLabel(info.capabilities.size() > 1 ? info.capabilities[1] : "");
}
// Registers two runs of GpuInWindow, named by their capture, one for each filter.
BENCHMARK_CAPTURE(GpuInWindow, bicubic, nv::host::GpuFilter::bicubic)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(GpuInWindow, sharpened_bilinear, nv::host::GpuFilter::sharpened_bilinear)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
