// Full-frame blends (1920 x 1080, one thread): our row routines in each processor variant,
// side by side with pixman's compositing of the same buffers and with a plain memcpy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "graphics/pixel_routines.h"

#ifdef NERIVO_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

constexpr int frame_width = 1920;
constexpr int frame_height = 1080;
constexpr std::size_t frame_bytes = std::size_t{frame_width} * frame_height * 4;

struct Frames {
    std::vector<std::uint8_t> src, dst;
    Frames() : src(frame_bytes + 64), dst(frame_bytes + 64) {
        std::mt19937 rng(3);
        for (auto& b : src) b = static_cast<std::uint8_t>(rng());
        for (auto& b : dst) b = static_cast<std::uint8_t>(rng());
    }
};

Frames& frames() {
    static Frames f;
    return f;
}

const nv::PixelRoutineSet* variant_set(int v) {
    if (v == 3 && !nv::avx2_available()) return nullptr;
    return &nv::pixel_routines_for(static_cast<nv::PixelVariant>(v));
}

const char* variant_name(int v) { return v == 1 ? "plain" : v == 2 ? "sse2" : "avx2"; }

enum Which { alpha_normal, add, multiply };

void BM_ours(benchmark::State& state) {
    const auto which = static_cast<Which>(state.range(0));
    const nv::PixelRoutineSet* set = variant_set(static_cast<int>(state.range(1)));
    if (set == nullptr) {
        state.SkipWithError("processor lacks AVX2");
        return;
    }
    state.SetLabel(variant_name(static_cast<int>(state.range(1))));
    const nv::BlendRow routine = which == alpha_normal ? set->blend.alpha[nv::blend_normal][1]
                                 : which == add       ? set->blend.opaque[nv::blend_add][1]
                                                      : set->blend.opaque[nv::blend_multiply][1];
    Frames& f = frames();
    const std::size_t pitch = frame_width * 4;
    for (auto _ : state) {
        for (int y = 0; y < frame_height; ++y)
            routine(f.dst.data() + pitch * y, f.src.data() + pitch * y, 256, pitch);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * frame_width * frame_height);
}
BENCHMARK(BM_ours)
    ->ArgNames({"op", "variant"})
    ->ArgsProduct({{alpha_normal, add, multiply}, {1, 2, 3}})
    ->Unit(benchmark::kMicrosecond);

void BM_memcpy(benchmark::State& state) {
    Frames& f = frames();
    for (auto _ : state) {
        std::memcpy(f.dst.data(), f.src.data(), frame_bytes);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * frame_width * frame_height);
}
BENCHMARK(BM_memcpy)->Unit(benchmark::kMicrosecond);

#ifdef NERIVO_HAVE_PIXMAN
void BM_pixman(benchmark::State& state) {
    const auto which = static_cast<Which>(state.range(0));
    const pixman_op_t op = which == alpha_normal ? PIXMAN_OP_OVER : which == add ? PIXMAN_OP_ADD : PIXMAN_OP_MULTIPLY;
    state.SetLabel(which == alpha_normal ? "OVER" : which == add ? "ADD" : "MULTIPLY");
    Frames& f = frames();
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, frame_width, frame_height,
                                                   reinterpret_cast<std::uint32_t*>(f.src.data()), frame_width * 4);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, frame_width, frame_height,
                                                   reinterpret_cast<std::uint32_t*>(f.dst.data()), frame_width * 4);
    for (auto _ : state) {
        pixman_image_composite32(op, src, nullptr, dst, 0, 0, 0, 0, 0, 0, frame_width, frame_height);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(src);
    pixman_image_unref(dst);
    state.SetItemsProcessed(state.iterations() * frame_width * frame_height);
}
BENCHMARK(BM_pixman)->ArgNames({"op"})->DenseRange(alpha_normal, multiply)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace

BENCHMARK_MAIN();
