// Box blur, mosaic and pixel shuffle on small images, by hand and against the window averages
// worked out directly.
#include "graphics/image_effects.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>

namespace nv {
namespace {

TEST(ImageEffects, BlurMosaicAndShuffleByHand) {
    CgBuffer row;
    ASSERT_EQ(allocate_cg_buffer(row, 5, 1), 0);
    for (int x = 0; x < 5; ++x) std::memset(row.row(0) + 4 * x, 30 * x, 4);
    CgBuffer out;
    ASSERT_EQ(allocate_cg_buffer(out, 5, 1), 0);
    box_blur(row, {0, 0, 4, 0}, 1, out);
    // Windows cut to the row: (0 + 30) / 2, (0 + 30 + 60) / 3, ..., (90 + 120) / 2; alpha too.
    const int blurred[] = {15, 30, 60, 90, 105};
    for (int x = 0; x < 5; ++x) EXPECT_EQ(pixel_at(out, x, 0), 0x01010101u * static_cast<std::uint32_t>(blurred[x])) << x;
    // Radius 0 blurs as radius 1; a column blurs down the same way.
    CgBuffer column;
    ASSERT_EQ(allocate_cg_buffer(column, 1, 5), 0);
    for (int y = 0; y < 5; ++y) std::memset(column.row(y), 30 * y, 4);
    CgBuffer down;
    ASSERT_EQ(allocate_cg_buffer(down, 1, 5), 0);
    box_blur(column, {0, 0, 0, 4}, 0, down);
    for (int y = 0; y < 5; ++y) EXPECT_EQ(pixel_at(down, 0, y), 0x01010101u * static_cast<std::uint32_t>(blurred[y])) << y;

    // Mosaic of 7 x 1 with blocks of 4: the grid has a boundary at the centre 3, so the blocks
    // are columns 0..2 (cut) and 3..6; the alpha of each pixel stays.
    CgBuffer m;
    ASSERT_EQ(allocate_cg_buffer(m, 7, 1), 0);
    for (int x = 0; x < 7; ++x) {
        const std::uint32_t v = static_cast<std::uint32_t>(x) << 24 | static_cast<std::uint32_t>(10 * x);
        std::memcpy(m.row(0) + 4 * x, &v, 4);
    }
    mosaic(m, 4);
    for (int x = 0; x < 7; ++x) {
        const std::uint32_t blue = x < 3 ? (0 + 10 + 20) / 3 : (30 + 40 + 50 + 60) / 4;
        EXPECT_EQ(pixel_at(m, x, 0), static_cast<std::uint32_t>(x) << 24 | blue) << x;
    }

    // Shuffling keeps every pixel, only moves them; strength 1 makes no pass.
    CgBuffer s;
    ASSERT_EQ(allocate_cg_buffer(s, 9, 7), 0);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x) {
            const std::uint32_t v = 0xFF000000u | static_cast<std::uint32_t>(x << 16 | y << 8);
            std::memcpy(s.row(y) + 4 * x, &v, 4);
        }
    const CgBuffer before = s;
    std::mt19937 random(41);
    shuffle_pixels(s, 1, random);
    EXPECT_EQ(s.pixels, before.pixels);
    shuffle_pixels(s, 6, random);
    EXPECT_NE(s.pixels, before.pixels);
    std::multiset<std::uint32_t> a, b;
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x) {
            a.insert(pixel_at(before, x, y));
            b.insert(pixel_at(s, x, y));
        }
    EXPECT_EQ(a, b);
}

// Each output byte is the plain average of its window across, then of those down, the windows
// cut to the area: the running sums and the reciprocal division must give exactly that, up to
// the widest window (513 pixels at radius 256).
TEST(ImageEffects, BoxBlurEqualsTheWindowAverages) {
    std::mt19937 rng(7);
    CgBuffer from;
    ASSERT_EQ(allocate_cg_buffer(from, 600, 23), 0);
    for (auto& b : from.pixels) b = static_cast<std::uint8_t>(rng() % 3 == 0 ? 255 : rng());
    struct Case {
        ImageArea area;
        int radius;
    };
    const Case cases[] = {{{3, 2, 33, 21}, 1}, {{3, 2, 33, 21}, 2}, {{3, 2, 33, 21}, 7}, {{0, 0, 40, 22}, 30},
                          {{0, 0, 599, 3}, 256}, {{10, 0, 12, 22}, 256}};
    for (const Case& c : cases) {
        const int w = c.area.width(), h = c.area.height(), r = c.radius;
        std::vector<int> across(4 * static_cast<std::size_t>(w * h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int ch = 0; ch < 4; ++ch) {
                    int sum = 0, n = 0;
                    for (int k = std::max(x - r, 0); k <= std::min(x + r, w - 1); ++k, ++n)
                        sum += from.row(c.area.y0 + y)[4 * (c.area.x0 + k) + ch];
                    across[static_cast<std::size_t>(4 * (y * w + x) + ch)] = sum / n;
                }
        CgBuffer out;
        ASSERT_EQ(allocate_cg_buffer(out, w, h), 0);
        box_blur(from, c.area, r, out);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int ch = 0; ch < 4; ++ch) {
                    int sum = 0, n = 0;
                    for (int k = std::max(y - r, 0); k <= std::min(y + r, h - 1); ++k, ++n)
                        sum += across[static_cast<std::size_t>(4 * (k * w + x) + ch)];
                    ASSERT_EQ(out.row(y)[4 * x + ch], sum / n) << "radius " << r << " at " << x << ", " << y;
                }
    }
}

}  // namespace
}  // namespace nv
