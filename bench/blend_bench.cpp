// Full-frame blends (1920 x 1080, one thread): every blend mode in every family of routines, in
// each processor variant, side by side with a plain memcpy of the same frame (the floor: the
// blends read the source and the destination and write the destination) and with pixman's
// compositing of the same buffers.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "graphics/composition.h"
#include "graphics/pixel_routines.h"

#ifdef NERIVO_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

constexpr int frame_width = 1920;
constexpr int frame_height = 1080;
// 1920 * 1080 * 4 = 8,294,400 bytes, four bytes per pixel.
constexpr std::size_t frame_bytes = std::size_t{frame_width} * frame_height * 4;

struct Frames {
    std::vector<std::uint8_t> src, dst, mask;
    std::array<std::int32_t, 256> ramp{};
    // Each buffer is 64 bytes longer than a frame; the blends and the copy touch only the first
    // frame_bytes.
    Frames() : src(frame_bytes + 64), dst(frame_bytes + 64), mask(frame_bytes + 64) {
        // The fixed seed gives the same random frames on every run, so timings compare across
        // runs.
        std::mt19937 rng(3);
        for (auto& b : src) b = static_cast<std::uint8_t>(rng());
        for (auto& b : dst) b = static_cast<std::uint8_t>(rng());
        // A soft wipe half way through: a third of the pixels untouched, the rest partly or fully moved.
        for (std::size_t i = 0; i < mask.size(); ++i) mask[i] = static_cast<std::uint8_t>((i / 4) % frame_width * 255 / frame_width);
        // Built with the same 128 and 64 that each masked routine receives per row.
        nv::build_mask_ramp(ramp, 128, 64, 256);
    }
};

// The function-local static builds the frames once, on first use, and every benchmark shares them;
// blends write into dst, so each iteration starts from the previous one's output.
Frames& frames() {
    static Frames f;
    return f;
}

// Variants 3 and 4 give null when the processor lacks the instructions, so they are skipped
// instead of called; variants 1 and 2 always get a set.
const nv::PixelRoutineSet* variant_set(int v) {
    if (v == 3 && !nv::avx2_available()) return nullptr;
    if (v == 4 && !nv::avx512_available()) return nullptr;
    return &nv::pixel_routines_for(static_cast<nv::PixelVariant>(v));
}

// Any value other than 1, 2 or 3 is named avx512.
const char* variant_name(int v) { return v == 1 ? "plain" : v == 2 ? "sse2" : v == 3 ? "avx2" : "avx512"; }

// The values 0..5 are the first benchmark argument and index the names table, so both must keep
// this order.
enum Family { opaque_full, opaque_opacity, alpha_full, alpha_opacity, opaque_masked, alpha_masked };
const char* family_name(int f) {
    static const char* const names[] = {"opaque", "opaque_opacity", "alpha", "alpha_opacity", "opaque_masked", "alpha_masked"};
    return names[f];
}

// One routine of one family over the whole frame, row by row as composition calls it.
void BM_blend(benchmark::State& state) {
    const int family = static_cast<int>(state.range(0));
    const int mode = static_cast<int>(state.range(1));
    const int variant = static_cast<int>(state.range(2));
    const nv::PixelRoutineSet* set = variant_set(variant);
    if (set == nullptr) {
        state.SkipWithError("processor lacks the instructions");
        return;
    }
    state.SetLabel(std::string(family_name(family)) + " mode " + std::to_string(mode) + " " + variant_name(variant));
    const nv::BlendRoutineTables& b = set->blend;
    Frames& f = frames();
    const std::size_t pitch = frame_width * 4;
    // Only the two opacity families blend at 160; every other family passes 256.
    const int opacity = family == opaque_opacity || family == alpha_opacity ? 160 : 256;
    for (auto _ : state) {
        for (int y = 0; y < frame_height; ++y) {
            std::uint8_t* d = f.dst.data() + pitch * y;
            const std::uint8_t* s = f.src.data() + pitch * y;
            const std::uint8_t* m = f.mask.data() + pitch * y;
            switch (family) {
            // Full families call index 1 of the mode's pair, the opacity families index 0; masked
            // families always use index 0.
            case opaque_full: b.opaque[mode][1](d, s, opacity, pitch); break;
            case opaque_opacity: b.opaque[mode][0](d, s, opacity, pitch); break;
            case alpha_full: b.alpha[mode][1](d, s, opacity, pitch); break;
            case alpha_opacity: b.alpha[mode][0](d, s, opacity, pitch); break;
            case opaque_masked: b.opaque_masked[mode][0](d, s, m, f.ramp.data(), 128, 64, pitch); break;
            // The default case is alpha_masked, the last family in the range.
            default: b.alpha_masked[mode][0](d, s, m, f.ramp.data(), 128, 64, pitch); break;
            }
        }
        // Keeps the compiler from treating the stores to dst as unused and dropping them.
        benchmark::ClobberMemory();
    }
    // Items are pixels, 2,073,600 per iteration.
    state.SetItemsProcessed(state.iterations() * frame_width * frame_height);
}
// Every family, every mode from 0 to blend_mode_count - 1 and all four variants: 6 *
// blend_mode_count * 4 runs.
BENCHMARK(BM_blend)
    ->ArgNames({"family", "mode", "variant"})
    ->ArgsProduct({benchmark::CreateDenseRange(opaque_full, alpha_masked, 1), benchmark::CreateDenseRange(0, nv::blend_mode_count - 1, 1),
                   {1, 2, 3, 4}})
    ->Unit(benchmark::kMicrosecond);

// The floor for the blends: one read of src and one write of dst for the same frame.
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
enum PixmanOp { over, add, multiply };

void BM_pixman(benchmark::State& state) {
    const auto which = static_cast<PixmanOp>(state.range(0));
    const pixman_op_t op = which == over ? PIXMAN_OP_OVER : which == add ? PIXMAN_OP_ADD : PIXMAN_OP_MULTIPLY;
    state.SetLabel(which == over ? "OVER" : which == add ? "ADD" : "MULTIPLY");
    Frames& f = frames();
    // Wraps the frame's own bytes, so pixman works on the same buffers as the blends; setup stays
    // outside the timed loop.
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, frame_width, frame_height,
                                                   reinterpret_cast<std::uint32_t*>(f.src.data()), frame_width * 4);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, frame_width, frame_height,
                                                   reinterpret_cast<std::uint32_t*>(f.dst.data()), frame_width * 4);
    for (auto _ : state) {
        // No mask, the whole frame from the origin of both images.
        pixman_image_composite32(op, src, nullptr, dst, 0, 0, 0, 0, 0, 0, frame_width, frame_height);
        benchmark::ClobberMemory();
    }
    // The images are released after timing; the bytes stay owned by Frames.
    pixman_image_unref(src);
    pixman_image_unref(dst);
    state.SetItemsProcessed(state.iterations() * frame_width * frame_height);
}
BENCHMARK(BM_pixman)->ArgNames({"op"})->DenseRange(over, multiply)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace

BENCHMARK_MAIN();
