// The colour filters of the image-processing command on small fixtures, against values worked
// out by hand from their formulas.
#include "graphics/colour_filters.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace nv {
namespace {

// One pixel given as 0xAARRGGBB, through the filter.
std::uint32_t filtered(ColourFilter f, std::int64_t value, std::uint32_t argb) {
    std::uint8_t in[4] = {static_cast<std::uint8_t>(argb), static_cast<std::uint8_t>(argb >> 8),
                          static_cast<std::uint8_t>(argb >> 16), static_cast<std::uint8_t>(argb >> 24)};
    std::uint8_t out[4] = {};
    filter_row(f, value, out, in, 1);
    return out[0] | out[1] << 8 | out[2] << 16 | static_cast<std::uint32_t>(out[3]) << 24;
}

TEST(ColourFilters, NeutralValuesLeaveEveryPixelAlone) {
    std::mt19937 rng(20);
    std::vector<std::uint8_t> row(4 * 4096);
    for (auto& b : row) b = static_cast<std::uint8_t>(rng());
    // Every grey and both extremes, besides the random colours.
    for (int v = 0; v < 256; ++v) {
        for (int c = 0; c < 3; ++c) row[4 * static_cast<std::size_t>(v) + static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(v);
    }
    const struct {
        ColourFilter filter;
        std::int64_t value;
    } neutral[] = {{ColourFilter::brightness, 128}, {ColourFilter::saturation, 128}, {ColourFilter::tone, 0x808080}};
    for (const auto& n : neutral) {
        std::vector<std::uint8_t> out(row.size());
        filter_row(n.filter, n.value, out.data(), row.data(), 4096);
        EXPECT_EQ(out, row) << static_cast<int>(n.filter);
        // In place gives the same.
        std::vector<std::uint8_t> same = row;
        filter_row(n.filter, n.value, same.data(), same.data(), 4096);
        EXPECT_EQ(same, row) << static_cast<int>(n.filter);
    }
}

TEST(ColourFilters, ValuesByHand) {
    struct Case {
        ColourFilter filter;
        std::int64_t value;
        std::uint32_t in;
        std::uint32_t out;
    };
    const Case cases[] = {
        // brightness: channels move by value - 128, held in 0..255; alpha stays
        {ColourFilter::brightness, 0, 0x7F40A0FF, 0x7F00207F},
        {ColourFilter::brightness, 256, 0x7F40A0FF, 0x7FC0FFFF},
        // saturation 0: every channel becomes m = (0x10 + 0x40 + 0xA0) / 3 = 80
        {ColourFilter::saturation, 0, 0xFFA04010, 0xFF505050},
        // saturation 64: c + ((80 - c) * 64 >> 7), halfway to the grey: red 160 - 40,
        // green 64 + 8, blue 16 + 32
        {ColourFilter::saturation, 64, 0xFFA04010, 0xFF784830},
        // saturation 256 on (r 0xA0, g 0x40, b 0x10), m 80: the full factor 128 would push red to
        // 240 and blue below 0; blue limits it to 128 * 16 / 64 = 32: red 160 + 80 * 32 / 128
        // = 180, green 64 - 16 * 32 / 128 = 60, blue 16 - 64 * 32 / 128 = 0
        {ColourFilter::saturation, 256, 0xFFA04010, 0xFFB43C00},
        // red limits instead: (r 250, g 100, b 100), m 150: ((255 - 250) * 128 + 127) / 100
        // gives 7: red 250 + (700 >> 7) = 255, green and blue 100 + (-350 >> 7) = 97
        {ColourFilter::saturation, 256, 0xFFFA6464, 0xFFFF6161},
        // tone: red level 0 makes red 0, green level 255 brings 86 to 86 + (169 * 127 >> 7) = 253,
        // blue at level 128 stays
        {ColourFilter::tone, 0x00FF80, 0x12345678, 0x1200FD78},
        // tone 255 on 200: 200 + (55 * 127 >> 7) = 254; level 64 on 200: 200 - (200 * 64 >> 7) = 100
        {ColourFilter::tone, 0xFF40FF, 0x00C8C8C8, 0x00FE64FE},
        // sepia of white: Y = 1024 * 255 = 261120; blue (267386880 - 46347025) / 2^20 = 210,
        // green (267386880 - 287585) / 2^20 = 254, red min(286135296 >> 20, 255) = 255
        {ColourFilter::sepia, 0, 0x80FFFFFF, 0x80FFFED2},
        // sepia of black: blue and green below 0 are 0, red 18748416 >> 20 = 17
        {ColourFilter::sepia, 0, 0xFF000000, 0xFF110000},
        // sepia of (r 100, g 50, b 200): Y = 117 * 200 + 601 * 50 + 306 * 100 = 84050;
        // 1024 Y = 86067200: blue 37.9 -> 37, green 81.8 -> 81, red 99.9 -> 99
        {ColourFilter::sepia, 0, 0xFF6432C8, 0xFF635125},
        {ColourFilter::negative, 1, 0x40102030, 0x40EFDFCF},
        // threshold 100: b + g + r = 300 reaches 3 x 100, 299 does not
        {ColourFilter::threshold, 100, 0x55646464, 0x55FFFFFF},
        {ColourFilter::threshold, 100, 0x55646463, 0x55000000},
        {ColourFilter::fill_opaque, 0x7F123456, 0x00ABCDEF, 0xFF123456},
        {ColourFilter::set_alpha, 0x1234, 0xFFABCDEF, 0x34ABCDEF},
        {ColourFilter::fill_argb, 0x80000000, 0xFFABCDEF, 0x80000000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(filtered(c.filter, c.value, c.in), c.out)
            << "filter " << static_cast<int>(c.filter) << " value " << c.value << " on " << std::hex << c.in;
    }
}

TEST(ColourFilters, StrongSaturationNeverLeavesTheByteRange) {
    // The lowered factor is the largest that keeps every channel in range: one more would not.
    for (int r = 0; r < 256; r += 15)
        for (int g = 0; g < 256; g += 17)
            for (int b = 0; b < 256; b += 51) {
                const std::uint32_t in = 0xFF000000u | static_cast<std::uint32_t>(r << 16 | g << 8 | b);
                const std::uint32_t out = filtered(ColourFilter::saturation, 256, in);
                const int m = (r + g + b) / 3;
                // Some factor f in 0..128 gives exactly this pixel, and f + 1 would overflow.
                bool found = false;
                for (int f = 128; f >= 0 && !found; --f) {
                    const int c[3] = {b + (((b - m) * f) >> 7), g + (((g - m) * f) >> 7), r + (((r - m) * f) >> 7)};
                    bool fits = true;
                    for (int v : c) fits &= v >= 0 && v <= 255;
                    if (!fits) continue;
                    found = true;
                    const std::uint32_t expected = 0xFF000000u | static_cast<std::uint32_t>(c[2] << 16 | c[1] << 8 | c[0]);
                    EXPECT_EQ(out, expected) << std::hex << in;
                }
                EXPECT_TRUE(found);
            }
}

}  // namespace
}  // namespace nv
