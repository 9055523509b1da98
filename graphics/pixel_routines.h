// The row routines of the software renderer and the tables that hold them.
//
// Pixels are 32-bit BGRA with straight alpha. Every routine works on one row in place and takes
// a byte count (4 x pixels). Each routine has a plain version written from its formula; the SSE2
// and AVX2 variants override some of them with code that gives exactly the same bytes, and are
// chosen once at start-up.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/blend_tables.h"

namespace nv {

struct Engine;

// Opaque-source and alpha-source blends: (destination, source, opacity 0..256, bytes).
using BlendRow = void (*)(std::uint8_t* dst, const std::uint8_t* src, int opacity, std::size_t n);
// Masked blends: the mask value of a pixel is the blue byte of the mask row's pixel. The
// table-driven versions read the weights from `ramp` (256 entries, already scaled by the
// layer's opacity); the accelerated mode-0 version derives them from progress and softness.
using MaskedBlendRow = void (*)(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* mask,
                                const std::int32_t* ramp, int progress, int softness, std::size_t n);
// Draw and merge with alpha: (destination, source, destination opacity a, source opacity b, bytes).
using AlphaDrawRow = void (*)(std::uint8_t* dst, const std::uint8_t* src, int a, int b, std::size_t n);
using CrossFadeRow = void (*)(std::uint8_t* out, const std::uint8_t* first, const std::uint8_t* second,
                              int weight, std::size_t n);
// 2 x 2 average: output pixel x from pixels 2x and 2x + 1 of both input rows; n counts output bytes.
using BoxAverageRow = void (*)(std::uint8_t* out, const std::uint8_t* row0, const std::uint8_t* row1,
                               std::size_t n);
using FillZeroRow = void (*)(std::uint8_t* dst, std::size_t n);
using FillByteRow = void (*)(std::uint8_t* dst, std::size_t n, std::uint8_t value);
using FillPixelRow = void (*)(std::uint8_t* dst, std::size_t n, std::uint32_t value);
using CopyRow = void (*)(std::uint8_t* dst, const std::uint8_t* src, std::size_t n);

// The 24 slots of the pixel routine table, by name.
struct PixelRoutines {
    FillZeroRow fill_zero = nullptr;                  // 1
    FillByteRow fill_bytes = nullptr;                 // 2
    FillPixelRow fill_pixels = nullptr;               // 3
    CopyRow copy = nullptr;                           // 4
    BlendRow normal_opacity = nullptr;                // 5  opaque source, opacity a
    BlendRow normal_alpha = nullptr;                  // 6  alpha source, full opacity
    BlendRow normal_alpha_opacity = nullptr;          // 7  alpha source, opacity a
    MaskedBlendRow normal_masked = nullptr;           // 8  opaque source through the mask, full opacity
    CrossFadeRow cross_fade = nullptr;                // 9
    BlendRow add = nullptr;                           // 10
    BlendRow add_opacity = nullptr;                   // 11
    BlendRow subtract = nullptr;                      // 12
    BlendRow multiply = nullptr;                      // 13
    BlendRow screen = nullptr;                        // 14
    BlendRow screen_opacity = nullptr;                // 15
    BlendRow lighten = nullptr;                       // 16
    BlendRow darken = nullptr;                        // 17
    BlendRow linear_burn = nullptr;                   // 18
    BlendRow linear_light = nullptr;                  // 19
    BoxAverageRow box_average = nullptr;              // 20
    AlphaDrawRow draw_alpha = nullptr;                // 21 full opacity
    AlphaDrawRow draw_alpha_opacity = nullptr;        // 22 source opacity b
    AlphaDrawRow merge_alpha = nullptr;               // 23 destination opacity a
    AlphaDrawRow merge_alpha_opacity = nullptr;       // 24 destination opacity a, source opacity b
};

// The four blend routine tables composition indexes by [blend_mode][full opacity ? 1 : 0].
struct BlendRoutineTables {
    BlendRow opaque[blend_table_modes][2] = {};
    BlendRow alpha[blend_table_modes][2] = {};
    MaskedBlendRow opaque_masked[blend_table_modes][2] = {};
    MaskedBlendRow alpha_masked[blend_table_modes][2] = {};  // only [mode][0] is used
};

// One complete set of routines for one processor variant.
struct PixelRoutineSet {
    PixelRoutines slots;
    BlendRoutineTables blend;
};

enum class PixelVariant : std::uint8_t { plain = 1, sse2 = 2, avx2 = 3, avx512 = 4 };

// Every routine in its plain version.
const PixelRoutineSet& plain_pixel_routines();
// The plain set with the SSE2, AVX2 or AVX-512 routines laid over it. Only call the AVX2 and
// AVX-512 sets on a processor that has them.
const PixelRoutineSet& sse2_pixel_routines();
const PixelRoutineSet& avx2_pixel_routines();
const PixelRoutineSet& avx512_pixel_routines();

// The processor features found at start-up (also shown by the system information report).
struct ProcessorFeatures {
    bool cpuid = false;
    bool mmx = false, sse = false, sse2 = false, sse3 = false, ssse3 = false;
    bool sse41 = false, sse42 = false, avx2 = false;
    bool avx512 = false;  // the F, BW, DQ and VBMI subsets together
    bool amd_3dnow = false, amd_3dnow_ext = false, sse4a = false, xop = false;
};

ProcessorFeatures detect_processor_features();
bool avx2_available();
bool avx512_available();

// The pixel state an engine carries: what was chosen at start-up.
struct GraphicsState {
    ProcessorFeatures processor;
    PixelVariant variant = PixelVariant::plain;
    PixelRoutineSet routines = {};
};

// The variant the engine uses for these features and switches; NERIVO_PLAIN_PIXELS=1 in the
// environment forces the plain one.
PixelVariant choose_pixel_variant(const ProcessorFeatures& features, bool first_switch,
                                  bool second_switch);
const PixelRoutineSet& pixel_routines_for(PixelVariant variant);

// Weight of mask value m for a masked blend at full opacity: the same rule composition uses to
// build its mask ramp (hard edge at softness 256). A weight of 1 or less leaves the pixel alone.
inline int mask_weight(int m, int progress, int softness) {
    if (softness == 256) return m < 256 - progress ? 0 : 256;
    const int e = ((m * softness) >> 1) + (softness >> 1) * progress - 128 * softness + progress;
    return (e < 255 ? e : 255) + 1;
}

}  // namespace nv
