// The arithmetic of window sizes: dragging with a fixed ratio, its limits, where the frame goes
// in full screen, and which display mode full screen takes.
#include <gtest/gtest.h>

#include "graphics/cg_buffer.h"
#include "platform/window_geometry.h"
#include "platform/windows.h"

namespace nv {

// Lets gtest print a Size as WxH when an equality check fails. It sits in namespace nv so
// argument-dependent lookup finds it.
void PrintTo(const Size& s, std::ostream* out) { *out << s.width << "x" << s.height; }

namespace {

// The new size keeps the screen's ratio. A corner drag follows the side that changed more, with
// both changes measured in widths. From 1280 x 720 to 1380 x 800: +100 wide against +80 * 16 / 9 =
// 142, so the height wins and 800 * 16 / 9 = 1422.2 rounds to 1422.
TEST(AspectSizing, TheOtherSideFollowsTheDraggedEdge) {
    const struct {
        const char* what;
        Size screen, before, after, expected;
    } cases[] = {
        {"bottom edge of 4:3", {640, 480}, {640, 480}, {640, 600}, {800, 600}},
        {"top edge, smaller", {640, 480}, {800, 600}, {800, 300}, {400, 300}},
        {"right edge of 4:3", {640, 480}, {640, 480}, {1000, 480}, {1000, 750}},
        {"side edge rounds to the nearest pixel", {1280, 720}, {1280, 720}, {1001, 720}, {1001, 563}},
        {"corner: the width changed more", {640, 480}, {640, 480}, {960, 500}, {960, 720}},
        {"corner: the height changed more", {640, 480}, {640, 480}, {660, 900}, {1200, 900}},
        {"corner, measured in widths", {1280, 720}, {1280, 720}, {1380, 800}, {1422, 800}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(aspect_sizing(c.before, c.after, c.screen), c.expected);
    }
}

TEST(AspectSizing, LimitsAndFitting) {
    // The smallest size is a quarter of the screen's height, 720 / 4 = 180, with its width 320.
    // The largest is the biggest size of the screen's ratio that fits the desktop.
    const SizeLimits wide = sizing_limits({1280, 720}, {1920, 1080});
    EXPECT_EQ(wide.smallest, (Size{320, 180})) << "a quarter of the smaller side high";
    EXPECT_EQ(wide.largest, (Size{1920, 1080}));
    const SizeLimits square_desktop = sizing_limits({800, 600}, {1920, 1080});
    EXPECT_EQ(square_desktop.largest, (Size{1440, 1080})) << "the desktop's height stops a 4:3 screen";
    const SizeLimits tall_desktop = sizing_limits({800, 600}, {1080, 1920});
    EXPECT_EQ(tall_desktop.largest, (Size{1080, 810}));

    // 600 * 16 / 9 = 1066.67. A width of 1067 is kept, and 1068 is cut back to 1067, while 800 x
    // 700 is bound by its width and gets 800 * 9 / 16 = 450.
    EXPECT_EQ(fit_with_ratio({1067, 600}, {1280, 720}), (Size{1067, 600})) << "a size the sizing gave stays";
    EXPECT_EQ(fit_with_ratio({533, 400}, {320, 240}), (Size{533, 400}));
    EXPECT_EQ(fit_with_ratio({1068, 600}, {1280, 720}), (Size{1067, 600})) << "never larger than the room";
    EXPECT_EQ(fit_with_ratio({800, 700}, {1280, 720}), (Size{800, 450}));
    // Only the width is capped, so the height follows from 1920 and can exceed the desktop's 1080.
    EXPECT_EQ(client_size_for_width(4000, {800, 600}, {1920, 1080}), (Size{1920, 1440})) << "capped at the desktop width";
    EXPECT_EQ(client_size_for_height(300, {800, 600}, {1920, 1080}), (Size{400, 300}));
}

// The full-screen placements of a 800 x 600 screen on a 1920 x 1080 display.
TEST(FramePlacement, FullScreenScalingSettings) {
    const Size screen{800, 600}, display{1920, 1080}, desktop{1920, 1080};
    const struct {
        const char* what;
        int scaling;
        int placement;
        Size output;
        int x, y;
    } cases[] = {
        {"fit inside: fit to the height, scale 1.8", 1, 2, {1440, 1080}, 240, 0},
        {"cover: fit to the width, scale 2.4, top and bottom cut", 2, 1, {1920, 1440}, 0, -180},
        {"stretch", 3, 3, {1920, 1080}, 0, 0},
        {"unscaled, centred", 0, 0, {800, 600}, 560, 240},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Scale and offset for the cases: fit uses 1080 / 600 = 1.8 and x = (1920 - 1440) / 2.
        // Cover uses 1920 / 800 = 2.4 and y = (1080 - 1440) / 2 = -180. Unscaled is centred at
        // (1920 - 800) / 2 = 560 and (1080 - 600) / 2 = 240.
        const FramePlacement p = frame_placement(c.scaling, true, screen, display, desktop);
        EXPECT_EQ(p.placement, c.placement);
        EXPECT_EQ(p.output, c.output);
        EXPECT_EQ(p.offset_x, c.x);
        EXPECT_EQ(p.offset_y, c.y);
    }
    // Maximized (not full screen) always fits inside, whatever the setting.
    const FramePlacement maximized = frame_placement(3, false, {1280, 720}, {1272, 740}, desktop);
    EXPECT_EQ(maximized.placement, 1);
    // Bound by width: 1272 * 9 / 16 = 715.5 becomes 715, and (740 - 715) / 2 = 12.5 becomes 12.
    EXPECT_EQ(maximized.output, (Size{1272, 715}));
    EXPECT_EQ(maximized.offset_y, 12);
    // A screen larger than the desktop shown unscaled: half the desktop instead.
    const FramePlacement too_big = frame_placement(0, true, {2560, 1440}, display, desktop);
    EXPECT_EQ(too_big.output, (Size{960, 540}));
    // The 960 x 540 half desktop is centred at (1920 - 960) / 2 = 480.
    EXPECT_EQ(too_big.offset_x, 480);
}

TEST(DisplayModeChoice, SmallestModeOfTheDesktopShape) {
    const Size screen{1280, 720}, desktop{1920, 1080};
    const std::vector<host::DisplayMode> with_16_9 = {
        {1920, 1080, 32, 60}, {1600, 900, 32, 60}, {1280, 720, 32, 60}, {1280, 720, 16, 60}, {1024, 768, 32, 60}, {1152, 648, 32, 60},
    };
    const std::vector<host::DisplayMode> without_16_9 = {
        {1920, 1080, 16, 60}, {1280, 1024, 32, 60}, {1024, 768, 32, 60}, {1024, 576, 32, 60}, {1280, 800, 32, 60},
    };
    const ModeChoice picked = choose_display_mode(with_16_9, screen, desktop, 32, true);
    EXPECT_EQ(picked.size, (Size{1280, 720}));
    EXPECT_TRUE(picked.change_mode);
    // The 1024 x 576 mode has the desktop's shape but is smaller than the screen, and the 1920 x
    // 1080 mode has only 16 bits, so no mode qualifies.
    const ModeChoice none = choose_display_mode(without_16_9, screen, desktop, 32, true);
    EXPECT_EQ(none.size, desktop) << "no 16:9 mode at least 1280 x 720 at 32 bits";
    EXPECT_FALSE(none.change_mode);
    const ModeChoice kept = choose_display_mode(with_16_9, screen, desktop, 32, false);
    EXPECT_EQ(kept.size, desktop) << "the user keeps the desktop's resolution";
    EXPECT_FALSE(kept.change_mode);
    const ModeChoice desktop_itself = choose_display_mode(with_16_9, {1920, 1080}, desktop, 32, true);
    EXPECT_EQ(desktop_itself.size, desktop);
    EXPECT_FALSE(desktop_itself.change_mode) << "the desktop's own mode needs no change";
}

// A '#' becomes the dark grey 0x10 and anything else black, all fully opaque. Each row string must
// have at least width characters.
CgBuffer picture(int width, int height, const std::vector<const char*>& rows) {
    CgBuffer b;
    allocate_cg_buffer(b, width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = b.row(y) + 4 * x;
            p[0] = p[1] = p[2] = rows[static_cast<std::size_t>(y)][x] == '#' ? 0x10 : 0;
            p[3] = 0xFF;
        }
    }
    return b;
}

TEST(WindowAreas, ShapeRunsAndDragMask) {
    const CgBuffer shape = picture(6, 3, {"##..##", ".####.", "######"});
    std::vector<host::ShapeRect> rects;
    ASSERT_TRUE(shape_rects(shape, rects));
    // The first row has runs at 0 and 4, each 2 wide, and the second row has one run from 1, 4
    // wide.
    ASSERT_EQ(rects.size(), 3u) << "two runs in the first row, one in the second, the bottom row left out";
    EXPECT_EQ(rects[1].x, 4);
    EXPECT_EQ(rects[1].width, 2);
    EXPECT_EQ(rects[2].y, 1);
    EXPECT_EQ(rects[2].x, 1);
    EXPECT_EQ(rects[2].width, 4);

    // 2000 runs are more than a window shape takes.
    std::vector<const char*> stripes(1001, "#.#.");
    EXPECT_FALSE(shape_rects(picture(4, 1001, stripes), rects));

    // The drag area is placed at 10, 20. Its marked pixels are (0, 0), (2, 1) and (3, 1), so (10,
    // 20) and (13, 21) hit marks, (11, 20) is black and (14, 21) is x = 4, past the 4-wide layer.
    host::DragArea area = drag_area_of(picture(4, 2, {"#...", "..##"}), 10, 20);
    area.game_width = area.client_width = 100;
    area.game_height = area.client_height = 100;
    EXPECT_TRUE(area.contains(10, 20));
    EXPECT_FALSE(area.contains(11, 20)) << "black";
    EXPECT_TRUE(area.contains(13, 21));
    EXPECT_FALSE(area.contains(14, 21)) << "outside the layer";
    // Drawn twice as large, 50 pixels in from the left.
    area.client_width = area.client_height = 200;
    area.offset_x = 50;
    // With a 200 client for a 100 game and an offset of 50, (77, 43) maps to ((77 - 50) / 2, 43 /
    // 2), which is pixel (3, 1). (27, 43) lies left of the offset.
    EXPECT_TRUE(area.contains(50 + 27, 43));
    EXPECT_FALSE(area.contains(27, 43));
}

}  // namespace
}  // namespace nv
