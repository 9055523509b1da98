// The scaling filters of the image-processing command on small images, against values worked
// out by hand; and the same results with and without the composition workers.
#include "graphics/image_scaling.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "graphics/image_area.h"
#include "graphics/pixel_routines.h"
#include "graphics/worker_pool.h"

namespace nv {
namespace {

// A buffer whose every pixel has all four bytes equal to value(x, y).
CgBuffer grey_image(int w, int h, const std::function<int(int, int)>& value) {
    CgBuffer b;
    EXPECT_EQ(allocate_cg_buffer(b, w, h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) std::memset(b.row(y) + 4 * x, value(x, y), 4);
    return b;
}

// The scaled image's first byte of each pixel, row by row.
std::vector<int> scaled(ScaleFilter filter, const CgBuffer& from, const ScaleSource& source, int w, int h,
                        const std::unique_ptr<WorkerPool>& pool = nullptr,
                        const PixelRoutines& routines = plain_pixel_routines().slots) {
    std::vector<std::uint8_t> out(4 * static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0xEE);
    scale_image(pool, routines, filter, from, source, out.data(), w, h, 4 * static_cast<std::size_t>(w));
    std::vector<int> firsts;
    for (std::size_t i = 0; i < out.size(); i += 4) {
        EXPECT_TRUE(out[i] == out[i + 1] && out[i] == out[i + 2] && out[i] == out[i + 3]) << "pixel " << i / 4;
        firsts.push_back(out[i]);
    }
    return firsts;
}

// The whole image as the source rectangle.
ScaleSource whole(const CgBuffer& b) {
    return {{0, b.width - 1}, {0, b.height - 1}, {0, (b.width - 1) * 100LL}, {0, (b.height - 1) * 100LL}};
}

TEST(ImageScaling, CubicKernelWeights) {
    // k(0) = 1, k(0.25) = 0.890625, k(0.5) = 0.625, k(0.75) = 0.296875, k(1) = 0,
    // k(1.25) = -0.140625, k(1.5) = -0.125, k(1.75) = -0.046875, k(2) = 0, all times 256
    const int u[] = {0, 64, 128, 192, 256, 320, 384, 448, 512, 600, -128};
    const int w[] = {256, 228, 160, 76, 0, -36, -32, -12, 0, 0, 160};
    for (std::size_t i = 0; i < std::size(u); ++i) EXPECT_EQ(cubic_weight(u[i]), w[i]) << u[i];
}

// At the same size every filter copies, except the bilinear reduction, whose samples a quarter
// pixel either side of each centre blur a little by design.
TEST(ImageScaling, SameSizeCopies) {
    std::mt19937 rng(3);
    const CgBuffer from = grey_image(13, 7, [&](int, int) { return static_cast<int>(rng() & 0xFF); });
    std::vector<int> expected;
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 13; ++x) expected.push_back(from.row(y)[4 * x]);
    for (ScaleFilter f : {ScaleFilter::nearest, ScaleFilter::bilinear, ScaleFilter::bicubic, ScaleFilter::bicubic_direct,
                          ScaleFilter::reduce_points_4x4, ScaleFilter::reduce_points_2x2,
                          ScaleFilter::reduce_box}) {
        EXPECT_EQ(scaled(f, from, whole(from), 13, 7), expected) << static_cast<int>(f);
    }
}

TEST(ImageScaling, NearestOverARectanglePartlyOutside) {
    const CgBuffer from = grey_image(4, 1, [](int x, int) { return 10 * (x + 1); });
    // Columns -2..5 (8 wide) onto 4: step 2 pixels, so -2, 0, 2, 4; rows 0..0.
    const ScaleSource s{{-2, 5}, {0, 0}, {}, {}};
    EXPECT_EQ(scaled(ScaleFilter::nearest, from, s, 4, 1), (std::vector<int>{0, 10, 30, 0}));
    // Rows outside the image are cleared whole.
    const ScaleSource below{{0, 3}, {1, 2}, {}, {}};
    EXPECT_EQ(scaled(ScaleFilter::nearest, from, below, 2, 1), (std::vector<int>{0, 0}));
}

TEST(ImageScaling, BilinearAtHundredthsIsSteepened) {
    const CgBuffer from = grey_image(2, 1, [](int x, int) { return x == 0 ? 0 : 200; });
    // Between x 0.25 and 0.5: weights 64 and 128 of pixel 1, steepened to 48 and 128.
    const ScaleSource s{{}, {}, {25, 50}, {0, 0}};
    EXPECT_EQ(scaled(ScaleFilter::bilinear, from, s, 2, 1), (std::vector<int>{200 * 48 >> 8, 200 * 128 >> 8}));
}

TEST(ImageScaling, BicubicStepByHand) {
    // 0, 0, 255, 255 to 7 pixels: output k samples at k / 2. Halfway between 0 and 255 the
    // taps are -32, 160, 160, -32 on 0, 0, 255, 255: (128 * 255 + 128) >> 8 = 128; the
    // undershoot before the step and the overshoot after it are held in the byte range.
    const CgBuffer from = grey_image(4, 1, [](int x, int) { return x < 2 ? 0 : 255; });
    const std::vector<int> expected{0, 0, 0, 128, 255, 255, 255};
    EXPECT_EQ(scaled(ScaleFilter::bicubic, from, whole(from), 7, 1), expected);
    EXPECT_EQ(scaled(ScaleFilter::bicubic_direct, from, whole(from), 7, 1), expected);
    // A quarter of the way into 20, 40, 80: taps -36, 228, 76, -12 on 20 (the first pixel
    // again, held inside the image), 20, 40, 80.
    const CgBuffer ramp = grey_image(3, 1, [](int x, int) { return x == 0 ? 20 : x == 1 ? 40 : 80; });
    const ScaleSource quarter{{}, {}, {25, 25}, {0, 0}};
    std::vector<int> got = scaled(ScaleFilter::bicubic, ramp, quarter, 1, 1);
    EXPECT_EQ(got, (std::vector<int>{(-36 * 20 + 228 * 20 + 76 * 40 - 12 * 80 + 128) >> 8}));
}

// Where no pass overshoots the byte range (values 64..191 here), the two bicubics part only by
// the rounding of the first pass; where one does, the byte pass clamps what the other keeps.
TEST(ImageScaling, TheTwoBicubicsDifferOnlyByTheirRounding) {
    std::mt19937 rng(9);
    const CgBuffer from = grey_image(9, 9, [&](int, int) { return 64 + static_cast<int>(rng() & 0x7F); });
    const std::vector<int> a = scaled(ScaleFilter::bicubic, from, whole(from), 20, 15);
    const std::vector<int> b = scaled(ScaleFilter::bicubic_direct, from, whole(from), 20, 15);
    int differ = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_LE(std::abs(a[i] - b[i]), 1) << i;
        differ += a[i] != b[i];
    }
    EXPECT_GT(differ, 0) << "rounding each pass and rounding once should part somewhere";
}

TEST(ImageScaling, ReductionsByHand) {
    const CgBuffer four = grey_image(4, 4, [](int x, int y) { return 16 * y + 4 * x; });
    // An exact halving: the 2 x 2 point samples and the 2 x 2 bilinear samples both land on
    // pixel centres, so both are the box average of each 2 x 2 block (rounded down).
    const std::vector<int> halves{(0 + 4 + 16 + 20) / 4, (8 + 12 + 24 + 28) / 4, (32 + 36 + 48 + 52) / 4,
                                  (40 + 44 + 56 + 60) / 4};
    EXPECT_EQ(scaled(ScaleFilter::reduce_points_2x2, four, whole(four), 2, 2), halves);
    EXPECT_EQ(scaled(ScaleFilter::reduce_bilinear, four, whole(four), 2, 2), halves);
    EXPECT_EQ(scaled(ScaleFilter::reduce_box, four, whole(four), 2, 2), halves);
    // 4 x 4 point samples of 4 x 4 blocks.
    const CgBuffer eight = grey_image(8, 8, [](int x, int y) { return 3 * x + y; });
    // (3 x 1.5 + 1.5, 3 x 5.5 + 1.5, 3 x 1.5 + 5.5, 3 x 5.5 + 5.5)
    EXPECT_EQ(scaled(ScaleFilter::reduce_points_4x4, eight, whole(eight), 2, 2), (std::vector<int>{6, 18, 10, 22}));
    // Three pixels to one with bilinear samples at x 0.25 and 1.75: 0 + (100 * 64 >> 8) = 25
    // and 100 + (100 * 192 >> 8) = 175, averaged: 100.
    const CgBuffer three = grey_image(3, 1, [](int x, int) { return 100 * x; });
    EXPECT_EQ(scaled(ScaleFilter::reduce_bilinear, three, whole(three), 1, 1), (std::vector<int>{100}));
}

TEST(ImageScaling, BoxReductionClearsBlocksOutsideTheImage) {
    const CgBuffer from = grey_image(4, 2, [](int x, int) { return 40 * (x + 1); });
    // Columns -2..3 to 3 pixels: factor 2, blocks at -2, 0, 2; the first reaches outside.
    const ScaleSource s{{}, {}, {-200, 300}, {0, 100}};
    EXPECT_EQ(scaled(ScaleFilter::reduce_box, from, s, 3, 1), (std::vector<int>{0, 60, 140}));
}

TEST(ImageScaling, WorkersGiveTheSameResultAsTheCallingThread) {
    std::mt19937 rng(11);
    const CgBuffer from = grey_image(190, 140, [&](int, int) { return static_cast<int>(rng() & 0xFF); });
    auto pool = std::make_unique<WorkerPool>(2);
    const ScaleSource s{{5, 150}, {-3, 120}, {520, 15040}, {-310, 12050}};
    for (ScaleFilter f : {ScaleFilter::nearest, ScaleFilter::bilinear, ScaleFilter::reduce_box}) {
        EXPECT_EQ(scaled(f, from, s, 97, 83, pool), scaled(f, from, s, 97, 83)) << static_cast<int>(f);
    }
}

// The row routines the filters use (the cross-fade down in bilinear, the 2 x 2 average in box
// reduction) give the same image in every processor variant.
TEST(ImageScaling, EveryPixelVariantGivesTheSameImage) {
    std::mt19937 rng(12);
    const CgBuffer from = grey_image(203, 61, [&](int, int) { return static_cast<int>(rng() & 0xFF); });
    const ScaleSource s{{0, 202}, {0, 60}, {0, 20200}, {0, 6000}};
    std::vector<PixelVariant> variants{PixelVariant::sse2};
    if (avx2_available()) variants.push_back(PixelVariant::avx2);
    if (avx512_available()) variants.push_back(PixelVariant::avx512);
    for (PixelVariant v : variants) {
        const PixelRoutines& routines = pixel_routines_for(v).slots;
        EXPECT_EQ(scaled(ScaleFilter::bilinear, from, s, 317, 95, nullptr, routines), scaled(ScaleFilter::bilinear, from, s, 317, 95));
        EXPECT_EQ(scaled(ScaleFilter::reduce_box, from, s, 101, 30, nullptr, routines), scaled(ScaleFilter::reduce_box, from, s, 101, 30));
    }
}

}  // namespace
}  // namespace nv
