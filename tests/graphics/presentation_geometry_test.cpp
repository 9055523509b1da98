// The quad the GPU draws the frame with: the presentation texture's size, the quad for a normal
// window and for the full-screen placements, the whole-multiple placement, and the corners.
#include <gtest/gtest.h>

#include "graphics/presentation_geometry.h"

namespace nv::test {
namespace {

TEST(PresentationGeometry, TextureSideIsThePowerOfTwoHoldingTheScreen) {
    const std::pair<int, int> cases[] = {{1, 256}, {256, 256}, {257, 512}, {800, 1024}, {1080, 2048},
                                         {4096, 4096}, {5000, 4096}};
    for (const auto& [extent, side] : cases) EXPECT_EQ(presentation_texture_extent(extent), side) << extent;
}

void expect_quad(const QuadRect& q, double x, double y, double w, double h) {
    EXPECT_DOUBLE_EQ(q.x, x);
    EXPECT_DOUBLE_EQ(q.y, y);
    EXPECT_DOUBLE_EQ(q.width, w);
    EXPECT_DOUBLE_EQ(q.height, h);
}

TEST(PresentationGeometry, NormalWindowScalesTheWholeTextureByTheOutputSize) {
    PresentationSizes s{1024, 1024, 800, 600, 1200, 900, 0, 0};
    expect_quad(presentation_quad(s, false, 0), 0, 0, 1536, 1536);
    // A zero screen side leaves that side unscaled.
    s.screen_height = 0;
    expect_quad(presentation_quad(s, false, 0), 0, 0, 1536, 1024);
}

TEST(PresentationGeometry, FullScreenPlacements) {
    const PresentationSizes s{1024, 1024, 800, 600, 0, 0, 1920, 1080};
    struct Case {
        int placement;
        double x, y, w, h;
    };
    const Case cases[] = {
        {0, 560, 240, 1024, 1024},            // unscaled, centred
        {1, 0, -180, 1024 * 2.4, 1024 * 2.4},  // fitted to the width: top and bottom cut off
        {2, 240, 0, 1024 * 1.8, 1024 * 1.8},   // fitted to the height
        {3, 0, 0, 1024 * 2.4, 1024 * 1.8},     // stretched
        {4, 0, 0, 0, 0},                       // unknown: nothing drawn
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.placement);
        expect_quad(presentation_quad(s, true, c.placement), c.x, c.y, c.w, c.h);
    }
}

TEST(PresentationGeometry, FittedOffsetUsesTheWholePixelSize) {
    // 640 x 480 fitted to a width of 1366: 480 * 1366 / 640 = 1024.5 is 1024 whole pixels.
    const PresentationSizes s{1024, 512, 640, 480, 0, 0, 1366, 768};
    expect_quad(presentation_quad(s, true, 1), 0, (768 - 1024) * 0.5, 1024 * 1366 / 640.0, 512 * 1366 / 640.0);
}

TEST(PresentationGeometry, IntegerScalingTakesTheLargestWholeFactorThatFits) {
    struct Case {
        int sw, sh, area_w, area_h, factor, x, y;
    };
    const Case cases[] = {
        {320, 240, 1280, 800, 3, 160, 40},
        {320, 240, 1279, 960, 3, 159, 120},
        {640, 480, 640, 480, 1, 0, 0},
        {800, 600, 640, 480, 1, -80, -60},  // does not fit even once: centred, cut at the edges
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.area_w);
        const PresentationSizes s{presentation_texture_extent(c.sw), presentation_texture_extent(c.sh), c.sw, c.sh, 0, 0, 0, 0};
        EXPECT_EQ(integer_scale_factor(c.sw, c.sh, c.area_w, c.area_h), c.factor);
        expect_quad(integer_scaled_quad(s, c.area_w, c.area_h), c.x, c.y, s.texture_width * c.factor,
                    s.texture_height * c.factor);
    }
}

TEST(PresentationGeometry, CornersRunAsATriangleStripJustInsideTheTexture) {
    const auto v = quad_vertices(QuadRect{10, 20, 100, 50});
    const float first = -0.00001f, last = 0.99999f;
    const float expected[4][4] = {{10, 70, first, last}, {110, 70, last, last}, {10, 20, first, first}, {110, 20, last, first}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(v[i].x, expected[i][0]);
        EXPECT_FLOAT_EQ(v[i].y, expected[i][1]);
        EXPECT_FLOAT_EQ(v[i].u, expected[i][2]);
        EXPECT_FLOAT_EQ(v[i].v, expected[i][3]);
    }
}

TEST(PresentationGeometry, TexelPositionOfAPixelCorner) {
    // A 2x quad of a 256 texture: pixel 10 samples texel 5, less the corners' small lead.
    EXPECT_NEAR(texel_position(10, 0, 512, 256), 5.0 - 0.00001 * 256, 1e-6);
    EXPECT_NEAR(texel_position(0, 0, 512, 256), -0.00001 * 256, 1e-6);
}

}  // namespace
}  // namespace nv::test
