// The blend lookup tables against the mode definitions, written out again here independently.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "graphics/blend_tables.h"

namespace nv {
namespace {

// Rounds the quotient toward minus infinity by dividing in double, where C++ integer division
// truncates toward zero: floor_div(-1, 255) is -1, but -1 / 255 is 0.
int floor_div(int a, int b) { return static_cast<int>(std::floor(static_cast<double>(a) / b)); }

// Gives the value each mode should produce for source s and destination d, both 0..255, straight
// from its formula. A mode number with no case returns -1, which no table entry matches.
int expected_target(int mode, int s, int d) {
    switch (mode) {
    case 0: return s;
    case 1: return std::min(s + d, 255);
    case 2: return std::max(s - d, 0);
    case 3: return floor_div(s * d, 255);
    // A zero destination would divide by zero, so it yields 0 or 255 by the source instead. For
    // example, s=100, d=200 gives floor(25500 / 200) = 127.
    case 4: return d == 0 ? (s == 0 ? 0 : 255) : std::min(floor_div(255 * s, d), 255);
    case 5: return s + d - floor_div(s * d, 255);
    case 6: return std::max(s, d);
    case 7: return std::min(s, d);
    case 8: return std::abs(s - d);
    case 9: return s + d - 2 * floor_div(s * d, 255);
    case 10:
        if (d < 128) return floor_div(2 * s * d, 255);
        // At exactly 128 the source is returned, since the upper formula would give floor(256s /
        // 255) - 1 there, which is -1 for s=0.
        if (d == 128) return s;
        return floor_div(s * (512 - 2 * d), 255) + 2 * d - 257;
    // 256 - s is never below 1, so the division is defined; s=128, d=100 gives floor(25600 / 128)
    // = 200.
    case 11: return std::min(floor_div(256 * d, 256 - s), 255);
    // s + 1 is at least 1, and the result is held at 0 from below.
    case 12: return std::max(255 - floor_div(256 * (255 - d), s + 1), 0);
    case 13: return std::clamp(s + d - 255, 0, 255);
    case 14:
        if (s < 128) return floor_div(2 * s * d, 255);
        if (s == 128) return d;
        return floor_div(d * (512 - 2 * s), 255) + 2 * s - 257;
    case 15: {
        // d is at most 255, so the square root is at least 1; q1 and q2 are truncated to whole
        // numbers before use.
        const double root = std::sqrt(256.0 - d);
        const long q1 = std::lround(std::trunc(16384.0 - root));
        const long q2 = std::lround(std::trunc(16384.0 - root * (768.0 - 8.0 * d)));
        // Arithmetic shifts round toward minus infinity: floor division by a power of two.
        long t;
        if (s < 128) t = d + static_cast<long>(std::floor((s - 128) * q1 / 32768.0));
        else if (d <= 32) t = d + static_cast<long>(std::floor((s - 128) * q2 / 32768.0));
        else t = d + static_cast<long>(std::floor((s - 128) * q1 / 65536.0));
        // Each branch adds a signed offset to d, so the result is clamped back to 0..255.
        return static_cast<int>(std::clamp(t, 0L, 255L));
    }
    case 16:
        // Both ends are handled first because the branches below divide by 2*s or by 510 - 2*s,
        // which are zero at s=0 and s=255.
        if (s == 0) return 0;
        if (s == 255) return 255;
        if (s < 128) return std::max(static_cast<int>(std::trunc((510.0 * s - 65025 + 255.0 * d) / (2 * s))), 0);
        return std::min(floor_div(255 * d, 510 - 2 * s), 255);
    case 17: return std::clamp(2 * s + d - 256, 0, 255);
    case 18: return s < 128 ? std::min(d, 2 * s) : std::max(d, 2 * s - 255);
    }
    return -1;
}

TEST(BlendTables, EveryModeMatchesItsDefinitionOverAllPairs) {
    const PixelTables& t = pixel_tables();
    for (int mode = 0; mode < blend_mode_count; ++mode) {
        int mismatches = 0;
        for (int s = 0; s < 256; ++s) {
            for (int d = 0; d < 256; ++d) {
                const int want = expected_target(mode, s, d);
                // Every mismatch is counted, but only the first three of a mode are printed.
                if (t.target(mode, s, d) != want && ++mismatches <= 3)
                    ADD_FAILURE() << "mode " << mode << " s=" << s << " d=" << d << ": got "
                                  << t.target(mode, s, d) << ", want " << want;
            }
        }
        EXPECT_EQ(mismatches, 0) << "mode " << mode;
    }
}

TEST(BlendTables, ArithmeticTables) {
    const PixelTables& t = pixel_tables();
    // The x index is shifted by 255, so x from -255 to 256 lands on 0..511; both products truncate
    // toward zero.
    for (int r = 0; r <= 256; ++r) {
        for (int x = -255; x <= 256; ++x) {
            ASSERT_EQ(t.product[r][x + 255], static_cast<int>(std::trunc(r * x / 255.0))) << r << "," << x;
            ASSERT_EQ(t.product256[r][x + 255], static_cast<int>(std::trunc(r * x / 256.0))) << r << "," << x;
        }
    }
    // Row 0 of the quotient table is all zeros instead of a division by zero.
    for (int k = 0; k < 256; ++k) EXPECT_EQ(t.quotient[0][k], 0);
    for (int o = 1; o < 256; ++o)
        for (int k = 0; k < 256; ++k) ASSERT_EQ(t.quotient[o][k], floor_div(256 * k, o));
    // Sums and differences of two 0..255 values span 0..510.
    for (int i = 0; i < 511; ++i) {
        EXPECT_EQ(t.saturating_sum[i], std::min(i, 255));
        EXPECT_EQ(t.saturating_difference[i], std::max(i - 255, 0));
    }
}

struct ModeCase {
    int mode, s, d, want;
};

TEST(BlendTables, NamedEdgeCases) {
    const ModeCase cases[] = {
        {2, 200, 50, 150}, {2, 50, 200, 0},      // subtract is source minus destination
        {3, 255, 255, 255}, {3, 128, 128, 64},   // multiply
        {16, 255, 0, 255}, {16, 255, 128, 255}, {16, 255, 255, 255},  // vivid light at 255
        {5, 0, 77, 77}, {5, 0, 0, 0},            // screen of 0 keeps d
    };
    for (const ModeCase& c : cases)
        EXPECT_EQ(pixel_tables().target(c.mode, c.s, c.d), c.want) << c.mode << ": " << c.s << " " << c.d;
    for (int s = 0; s < 256; ++s) {
        for (int d = 0; d < 256; ++d) {
            // Lighten (6) and darken (7) must not depend on the order of their operands.
            ASSERT_EQ(pixel_tables().target(6, s, d), pixel_tables().target(6, d, s));
            ASSERT_EQ(pixel_tables().target(7, s, d), pixel_tables().target(7, d, s));
        }
    }
}

}  // namespace
}  // namespace nv
