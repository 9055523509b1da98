// The lookup tables behind the blend modes and the alpha compositing routines.
//
// The tables are a pure function of constants, so they are built once per process and shared,
// read-only, by every engine and every composition worker; keeping a private copy per engine
// would only cost start-up time and 1.7 MB of memory for identical contents.
#pragma once

#include <array>
#include <cstdint>

namespace nv {

constexpr int blend_mode_count = 19;      // modes 0..18
constexpr int blend_table_modes = 20;     // routine tables keep one empty slot after the last mode

enum BlendMode : int {
    blend_normal = 0, blend_add, blend_subtract, blend_multiply, blend_divide, blend_screen,
    blend_lighten, blend_darken, blend_difference, blend_exclusion, blend_overlay,
    blend_color_dodge, blend_color_burn, blend_linear_burn, blend_hard_light, blend_soft_light,
    blend_vivid_light, blend_linear_light, blend_pin_light
};

// The value a destination channel moves towards in `mode`, computed directly from the mode's
// definition; the tables below are filled from it.
int blend_target(int mode, int s, int d);

struct PixelTables {
    std::array<std::uint8_t, 511> saturating_sum;         // [s + d] = min(s + d, 255)
    std::array<std::uint8_t, 511> saturating_difference;  // [s - d + 255] = max(s - d, 0)
    // product[r][x + 255] = trunc(r * x / 255), r 0..256, x -255..256; product256 divides by 256.
    std::array<std::array<std::int16_t, 512>, 257> product;
    std::array<std::array<std::int16_t, 512>, 257> product256;
    // quotient[o][k] = floor(256 * k / o); row 0 is all zero.
    std::array<std::array<std::uint16_t, 256>, 256> quotient;
    // mode_table[m][s * 256 + d] for the table-driven modes 3..18; rows 0..2 are unused.
    std::array<std::array<std::uint8_t, 65536>, blend_mode_count> mode_table;

    int product_of(int r, int x) const { return product[r][x + 255]; }

    // The mode's target value through the tables, the way the row routines read it.
    int target(int mode, int s, int d) const {
        if (mode == blend_normal) return s;
        if (mode == blend_add) return saturating_sum[s + d];
        if (mode == blend_subtract) return saturating_difference[s - d + 255];
        return mode_table[mode][s * 256 + d];
    }
};

// The process-wide tables, built on first use (thread-safe).
const PixelTables& pixel_tables();

}  // namespace nv
