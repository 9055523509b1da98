// Hold counters and press counts from the host's keyboard and mouse state, frame by frame.
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/main_loop.h"
#include "engine/subsystems.h"
#include "support/test_engine.h"

namespace nv {
namespace {

class InputPollTest : public ::testing::Test {
protected:
    InputPollTest() : t(options()) {
        Engine& e = t.engine();
        e.windows[0] = WindowRecord{};
        e.windows[0].client_width = e.windows[0].screen_width = 64;
        e.windows[0].client_height = e.windows[0].screen_height = 48;
        create_main_window(e);
    }
    static host::HeadlessOptions options() {
        host::HeadlessOptions o;
        std::string error;
        host::parse_input_script(
            "at 1 move 10 10\n"
            "at 2 down A\nat 5 up A\n"                                              // A held in frames 2..4
            "at 6 move 500 500\nat 6 down left\nat 7 up left\n"                     // a click far outside
            "at 8 move 10 10\nat 8 down right\nat 9 move 500 500\nat 11 up right\n"  // dragged out
            "at 12 down B\nat 13 focus out\nat 14 focus in\n",
            o.input, error);
        return o;
    }
    // The input part of one main loop pass: events, snapshot, poll; then the end of the frame.
    void frame(std::uint64_t n) {
        Engine& e = t.engine();
        drain_messages(e);
        input_snapshot(e);
        poll_input(e);
        t.host().end_frame(n);
    }
    std::int32_t hold(int code) { return t.engine().input.hold[static_cast<std::size_t>(code)]; }
    test::TestEngine t;
};

TEST_F(InputPollTest, CountersFollowPressesReleasesAndFocus) {
    std::vector<std::int32_t> key_a, left, right;
    std::int32_t b_before_focus_loss = 0, b_after = 0;
    for (std::uint64_t n = 1; n <= 14; ++n) {
        frame(n);
        key_a.push_back(hold(0x41));
        left.push_back(hold(1));
        right.push_back(hold(2));
        if (n == 12) b_before_focus_loss = hold(0x42);
        if (n == 13) b_after = hold(0x42);
    }
    EXPECT_EQ(std::vector<std::int32_t>(key_a.begin() + 1, key_a.begin() + 6),
              (std::vector<std::int32_t>{1, 2, 3, -1, -2}));
    EXPECT_EQ(t.engine().input.press_count[0x41], 1);
    EXPECT_LE(left[5], 0) << "a press that starts far outside the window does not count";
    EXPECT_EQ(t.engine().input.press_count[1], 0);
    EXPECT_EQ(right[7], 1);
    EXPECT_EQ(right[9], 3) << "a press dragged outside stays held";
    EXPECT_EQ(right[10], -1);
    EXPECT_EQ(b_before_focus_loss, 1);
    EXPECT_EQ(b_after, -1) << "losing the focus releases everything";
    EXPECT_EQ(hold(0x42), 1) << "pressed again once the focus is back";
}

TEST_F(InputPollTest, MousePositionInGameCoordinates) {
    Engine& e = t.engine();
    e.windows[0].screen_width = 128;  // the game screen is twice the client area
    e.windows[0].screen_height = 96;
    frame(1);
    EXPECT_EQ(e.windows[0].mouse_x, 20);
    EXPECT_EQ(e.windows[0].mouse_y, 20);
    EXPECT_FALSE(e.windows[0].mouse_outside);
}

}  // namespace
}  // namespace nv
