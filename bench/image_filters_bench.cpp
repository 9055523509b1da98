// The image-processing command's scaling filters and box blur at 1920 x 1080: the
// interpolating filters enlarge 1280 x 720 to 1920 x 1080, the reductions halve 1920 x 1080 to
// 960 x 540 (and the box reduction quarters it too), the blur runs over the whole 1920 x 1080
// frame. The filters that run on the composition workers are timed with one and two of them.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

#include "graphics/image_effects.h"
#include "graphics/image_scaling.h"
#include "graphics/worker_pool.h"

namespace {

constexpr int frame_width = 1920;
constexpr int frame_height = 1080;

// Builds a w x h picture of four-byte pixels from a fixed seed (5), so every case and every run
// scales the same picture; the fourth byte is always 255.
nv::CgBuffer random_image(int w, int h) {
    nv::CgBuffer b;
    nv::allocate_cg_buffer(b, w, h);
    std::mt19937 rng(5);
    // Smooth areas and edges, as pictures have, rather than noise alone.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = b.row(y) + 4 * x;
            // The low four bits add grain to the first byte and bits 8 to 11 to the second, so the
            // two channels get different noise from one draw.
            const unsigned noise = rng();
            // The byte cast wraps: at x = 1919, 1919 / 7 = 274 and 274 plus up to 15 of noise
            // lands between 18 and 33, so the ramp repeats across wide pictures.
            p[0] = static_cast<std::uint8_t>(x / 7 + (noise & 15));
            p[1] = static_cast<std::uint8_t>(y / 5 + (noise >> 8 & 15));
            // Checkerboard of 64 x 64 squares alternating 220 and 30, which gives the filters hard
            // edges to work on.
            p[2] = static_cast<std::uint8_t>(((x / 64 + y / 64) & 1) ? 220 : 30);
            p[3] = 255;
        }
    return b;
}

// A source covering the whole buffer: pixel ranges 0 to width - 1 and 0 to height - 1, then the
// same ranges times 100 in 64-bit arithmetic; for 1280 x 720 that is {0, 1279}, {0, 719}, {0,
// 127900}, {0, 71900}.
nv::ScaleSource whole(const nv::CgBuffer& b) {
    return {{0, b.width - 1}, {0, b.height - 1}, {0, (b.width - 1) * 100LL}, {0, (b.height - 1) * 100LL}};
}

struct FilterCase {
    const char* name;
    nv::ScaleFilter filter;
    int from_width, from_height, to_width, to_height;
};

constexpr FilterCase filter_cases[] = {
    {"nearest 1280x720 to 1920x1080", nv::ScaleFilter::nearest, 1280, 720, frame_width, frame_height},
    {"bilinear 1280x720 to 1920x1080", nv::ScaleFilter::bilinear, 1280, 720, frame_width, frame_height},
    {"bicubic 1280x720 to 1920x1080", nv::ScaleFilter::bicubic, 1280, 720, frame_width, frame_height},
    {"bicubic direct 1280x720 to 1920x1080", nv::ScaleFilter::bicubic_direct, 1280, 720, frame_width, frame_height},
    {"reduce 2x2 bilinear 1920x1080 to 960x540", nv::ScaleFilter::reduce_bilinear, frame_width, frame_height, 960, 540},
    {"reduce 4x4 points 1920x1080 to 960x540", nv::ScaleFilter::reduce_points_4x4, frame_width, frame_height, 960, 540},
    {"reduce 2x2 points 1920x1080 to 960x540", nv::ScaleFilter::reduce_points_2x2, frame_width, frame_height, 960, 540},
    {"reduce box 1920x1080 to 960x540", nv::ScaleFilter::reduce_box, frame_width, frame_height, 960, 540},
    {"reduce box 1920x1080 to 480x270", nv::ScaleFilter::reduce_box, frame_width, frame_height, 480, 270},
};

// range(0): the case; range(1): workers (0 = the calling thread alone); range(2): pixel variant.
void ScaleFilter(benchmark::State& state) {
    // range(0) indexes filter_cases directly; filter_arguments only emits indices below its size.
    const FilterCase& c = filter_cases[state.range(0)];
    const int workers = static_cast<int>(state.range(1));
    const auto variant = static_cast<nv::PixelVariant>(state.range(2));
    // Returning right after SkipWithError keeps the loop from running a routine the processor
    // cannot execute.
    if (variant == nv::PixelVariant::avx2 && !nv::avx2_available()) {
        state.SkipWithError("processor lacks AVX2");
        return;
    }
    // Source and destination are made before the loop, so only the scaling itself is timed.
    const nv::CgBuffer from = random_image(c.from_width, c.from_height);
    nv::CgBuffer out;
    nv::allocate_cg_buffer(out, c.to_width, c.to_height);
    // With no workers the pool stays empty and scale_image gets a null pool.
    std::unique_ptr<nv::WorkerPool> pool;
    if (workers > 0) pool = std::make_unique<nv::WorkerPool>(workers);
    // The routines come from the requested variant rather than from what the processor supports
    // best, so the variants can be compared on one machine.
    const nv::PixelRoutines& routines = nv::pixel_routines_for(variant).slots;
    for (auto _ : state) {
        nv::scale_image(pool, routines, c.filter, from, whole(from), out.pixels.data(), c.to_width, c.to_height, out.pitch());
        // Keeps the writes into out from being treated as dead and removed.
        benchmark::ClobberMemory();
    }
    state.SetLabel(std::string(c.name) + (workers == 0 ? ", caller" : workers == 1 ? ", 1 worker" : ", 2 workers") +
                   (variant == nv::PixelVariant::plain ? "" : variant == nv::PixelVariant::sse2 ? ", sse2" : ", avx2"));
}

// Each case gets one run on variant 1, on one worker if it is nearest, bilinear or box reduction
// and on the caller otherwise; those three also run on two workers, and box reduction also on
// variant 2 with one worker. Case 7 thus gives {7, 1, 1}, {7, 2, 1} and {7, 1, 2}.
void filter_arguments(benchmark::internal::Benchmark* b) {
    for (int i = 0; i < static_cast<int>(std::size(filter_cases)); ++i) {
        const nv::ScaleFilter f = filter_cases[i].filter;
        const bool on_workers = f == nv::ScaleFilter::nearest || f == nv::ScaleFilter::bilinear || f == nv::ScaleFilter::reduce_box;
        b->Args({i, on_workers ? 1 : 0, 1});
        if (on_workers) b->Args({i, 2, 1});
        if (f == nv::ScaleFilter::reduce_box) b->Args({i, 1, 2});  // the 2 x 2 average routine's variants
    }
}
BENCHMARK(ScaleFilter)->Apply(filter_arguments)->Unit(benchmark::kMillisecond)->UseRealTime();

// range(0) is the blur radius, run at 1, 8 and 64; the source is made once outside the loop.
void BoxBlur(benchmark::State& state) {
    const int radius = static_cast<int>(state.range(0));
    const nv::CgBuffer from = random_image(frame_width, frame_height);
    nv::CgBuffer out;
    nv::allocate_cg_buffer(out, frame_width, frame_height);
    for (auto _ : state) {
        // The rectangle gives inclusive corners, so {0, 0, 1919, 1079} covers the whole frame.
        nv::box_blur(from, {0, 0, frame_width - 1, frame_height - 1}, radius, out);
        benchmark::ClobberMemory();
    }
    state.SetLabel("1920x1080, radius " + std::to_string(radius));
}
BENCHMARK(BoxBlur)->Arg(1)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
