// Building the blend lookup tables from the mode definitions.
#include "graphics/blend_tables.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace nv {

namespace {

// Every step that would go below 0 or above 255 is pulled back by the final clamp. At s = 128 the
// product is zero, so t = d for any d. At s = 0, d = 0: root = 16, q1 = 16368, and (-128 * 16368)
// >> 15 floors -63.94 to -64, which clamps to 0.
int soft_light(int s, int d) {
    // Computed in double precision, truncated toward zero, then combined with arithmetic shifts.
    const double root = std::sqrt(256.0 - d);
    const int q1 = static_cast<int>(16384.0 - root);
    const int q2 = static_cast<int>(16384.0 - root * (768.0 - 8.0 * d));
    int t;
    if (s < 128) t = d + (((s - 128) * q1) >> 15);
    else if (d <= 32) t = d + (((s - 128) * q2) >> 15);
    else t = d + (((s - 128) * q1) >> 16);
    return std::clamp(t, 0, 255);
}

// s = 0 and s = 255 return first because the two formulas divide by 2s and by 510 - 2s, which
// would be zero. For s = 64, d = 100: (32640 - 65025 + 25500) / 128 truncates to -53 and is raised
// to 0. For s = 200, d = 100: 25500 / 110 gives 231.
int vivid_light(int s, int d) {
    if (s == 0) return 0;
    if (s == 255) return 255;
    if (s < 128) return std::max((510 * s - 65025 + 255 * d) / (2 * s), 0);  // C++ division truncates
    return std::min(255 * d / (510 - 2 * s), 255);
}

}  // namespace

// Inputs are channel bytes 0..255, and a mode outside 0..18 leaves d unchanged. Color dodge
// divides by 256 - s and color burn by s + 1, so neither divisor reaches zero. Divide handles d =
// 0 separately. For example, multiply gives 200 * 100 / 255 = 78.
int blend_target(int mode, int s, int d) {
    switch (mode) {
    case blend_normal: return s;
    case blend_add: return std::min(s + d, 255);
    case blend_subtract: return std::max(s - d, 0);
    case blend_multiply: return s * d / 255;
    case blend_divide:
        if (d == 0) return s == 0 ? 0 : 255;
        return std::min(255 * s / d, 255);
    case blend_screen: return s + d - s * d / 255;
    case blend_lighten: return std::max(s, d);
    case blend_darken: return std::min(s, d);
    case blend_difference: return std::abs(s - d);
    case blend_exclusion: return s + d - 2 * (s * d / 255);
    case blend_overlay:
        if (d < 128) return 2 * s * d / 255;
        if (d == 128) return s;
        return s * (512 - 2 * d) / 255 + 2 * d - 257;
    case blend_color_dodge: return std::min(256 * d / (256 - s), 255);
    case blend_color_burn: return std::max(255 - 256 * (255 - d) / (s + 1), 0);
    case blend_linear_burn: return std::clamp(s + d - 255, 0, 255);
    case blend_hard_light:
        if (s < 128) return 2 * s * d / 255;
        if (s == 128) return d;
        return d * (512 - 2 * s) / 255 + 2 * s - 257;
    case blend_soft_light: return soft_light(s, d);
    case blend_vivid_light: return vivid_light(s, d);
    case blend_linear_light: return std::clamp(2 * s + d - 256, 0, 255);
    case blend_pin_light: return s < 128 ? std::min(d, 2 * s) : std::max(d, 2 * s - 255);
    default: return d;
    }
}

namespace {

// Builds everything on the heap in one pass. Integer division truncates toward zero, so
// product[1][-1 + 255] is 0, not -1.
std::unique_ptr<PixelTables> build_pixel_tables() {
    auto t = std::make_unique<PixelTables>();
    for (int i = 0; i < 511; ++i) {
        t->saturating_sum[i] = static_cast<std::uint8_t>(std::min(i, 255));
        t->saturating_difference[i] = static_cast<std::uint8_t>(std::max(i - 255, 0));
    }
    for (int r = 0; r <= 256; ++r) {
        for (int x = -255; x <= 256; ++x) {
            t->product[r][x + 255] = static_cast<std::int16_t>(r * x / 255);
            t->product256[r][x + 255] = static_cast<std::int16_t>(r * x / 256);
        }
    }
    // Row 0 is zero so that a zero divisor never reaches the division below.
    for (int k = 0; k < 256; ++k) t->quotient[0][k] = 0;
    for (int o = 1; o < 256; ++o)
        for (int k = 0; k < 256; ++k) t->quotient[o][k] = static_cast<std::uint16_t>(256 * k / o);
    // Modes 0..2 keep zeroed rows because target() answers them from the sum and difference
    // tables.
    for (int m = 0; m < blend_mode_count; ++m) {
        if (m <= blend_subtract) {
            t->mode_table[m].fill(0);
            continue;
        }
        for (int s = 0; s < 256; ++s)
            for (int d = 0; d < 256; ++d)
                t->mode_table[m][s * 256 + d] = static_cast<std::uint8_t>(blend_target(m, s, d));
    }
    return t;
}

}  // namespace

// A function-local static is initialised once, even under concurrent first calls, and lives until
// the process exits.
const PixelTables& pixel_tables() {
    static const std::unique_ptr<PixelTables> tables = build_pixel_tables();
    return *tables;
}

}  // namespace nv
