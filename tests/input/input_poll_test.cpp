// Hold counters and press counts from the host's keyboard and mouse state, frame by frame.
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/main_loop.h"
#include "engine/subsystems.h"
#include "support/test_engine.h"

namespace nv {
namespace {

// An engine with a 64 x 48 main window fed by a scripted input file.
class InputFixture : public ::testing::Test {
protected:
    explicit InputFixture(const char* input_script) : t(options(input_script)) {
        Engine& e = t.engine();
        e.windows[0] = WindowRecord{};
        e.windows[0].client_width = e.windows[0].screen_width = 64;
        e.windows[0].client_height = e.windows[0].screen_height = 48;
        create_main_window(e);
        open_joysticks(e);
    }
    static host::HeadlessOptions options(const char* input_script) {
        host::HeadlessOptions o;
        std::string error;
        EXPECT_TRUE(host::parse_input_script(input_script, o.input, error)) << error;
        return o;
    }
    // The input part of one main loop pass: events, snapshot, poll; then the end of the frame.
    // Frames are 100 ms apart.
    void frame(std::uint64_t n) {
        Engine& e = t.engine();
        e.clock.frame_time = static_cast<std::uint32_t>(n * 100);
        drain_messages(e);
        input_snapshot(e);
        poll_input(e);
        t.host().end_frame(n);
    }
    std::int64_t hold(int code) { return t.engine().input.hold[static_cast<std::size_t>(code)]; }
    test::TestEngine t;
};

class InputPollTest : public InputFixture {
protected:
    InputPollTest()
        : InputFixture("at 1 move 10 10\n"
                       "at 2 down A\nat 5 up A\n"                                              // A held in frames 2..4
                       "at 6 move 500 500\nat 6 down left\nat 7 up left\n"                     // a click far outside
                       "at 8 move 10 10\nat 8 down right\nat 9 move 500 500\nat 11 up right\n"  // dragged out
                       "at 12 down B\nat 13 focus out\nat 14 focus in\n") {}
};

TEST_F(InputPollTest, CountersFollowPressesReleasesAndFocus) {
    std::vector<std::int64_t> key_a, left, right;
    std::int64_t b_before_focus_loss = 0, b_after = 0;
    for (std::uint64_t n = 1; n <= 14; ++n) {
        frame(n);
        key_a.push_back(hold(0x41));
        left.push_back(hold(1));
        right.push_back(hold(2));
        if (n == 12) b_before_focus_loss = hold(0x42);
        if (n == 13) b_after = hold(0x42);
    }
    EXPECT_EQ(std::vector<std::int64_t>(key_a.begin() + 1, key_a.begin() + 6),
              (std::vector<std::int64_t>{1, 2, 3, -1, -2}));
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

class TapPollTest : public InputFixture {
protected:
    TapPollTest() : InputFixture("at 1 move 10 10\nat 2 down A\nat 2 up A\nat 4 down left\nat 4 up left\n") {}
};

// A press released again before the frame samples it still counts in that frame; the release
// shows in the next.
TEST_F(TapPollTest, PressAndReleaseWithinOneFrameCount) {
    std::vector<std::int64_t> key_a, left;
    for (std::uint64_t n = 1; n <= 5; ++n) {
        frame(n);
        key_a.push_back(hold(0x41));
        left.push_back(hold(1));
    }
    EXPECT_EQ(key_a, (std::vector<std::int64_t>{-1, 1, -1, -2, -3}));
    EXPECT_EQ(left, (std::vector<std::int64_t>{-1, -2, -3, 1, -1}));
    EXPECT_EQ(t.engine().input.press_count[0x41], 1);
    EXPECT_EQ(t.engine().input.press_count[1], 1);
}

class WheelPollTest : public InputFixture {
protected:
    WheelPollTest() : InputFixture("at 1 move 10 10\nat 2 wheel 1\nat 4 wheel -2\nat 6 move 500 500\nat 6 wheel 1\n") {}
};

// A wheel turn is a one-frame press of code 5 (away from the player) or 6 (towards); it does not
// count while the pointer is far outside the window.
TEST_F(WheelPollTest, WheelTurnsPressCodesFiveAndSixForOneFrame) {
    std::vector<std::int64_t> away, towards;
    for (std::uint64_t n = 1; n <= 6; ++n) {
        frame(n);
        away.push_back(hold(5));
        towards.push_back(hold(6));
    }
    EXPECT_EQ(away, (std::vector<std::int64_t>{-1, 1, -1, -2, -3, -4}));
    EXPECT_EQ(towards, (std::vector<std::int64_t>{-1, -2, -3, 1, -1, -2}));
    EXPECT_EQ(t.engine().input.press_count[5], 1);
    EXPECT_EQ(t.engine().input.press_count[6], 1);
}

// Counters run past 2^31 frames (a game left open for a year) without wrapping.
TEST_F(InputPollTest, HoldCountersAreSixtyFourBits) {
    frame(1);
    frame(2);
    ASSERT_EQ(hold(0x41), 1);
    t.engine().input.hold[0x41] = std::int64_t{1} << 32;
    frame(3);
    EXPECT_EQ(hold(0x41), (std::int64_t{1} << 32) + 1);
}

class JoystickPollTest : public InputFixture {
protected:
    JoystickPollTest()
        : InputFixture("at 1 joystick 1 32767 32767\n"
                       "at 2 joystick 1 32768 32767 0x3\n"  // slightly right of centre, buttons 1, 2
                       "at 3 joystick 1 0 65535 0x80000000\n") {}
    std::int64_t stick(int k) { return hold(joystick_code(1, k)); }
};

TEST_F(JoystickPollTest, DirectionsWithoutDeadZoneAndButtons) {
    Engine& e = t.engine();
    EXPECT_EQ(e.input.joystick_count, 2);
    frame(1);
    EXPECT_EQ(stick(3), 0) << "joysticks are only polled once switched on";
    e.input.joystick_polling = true;
    frame(2);
    EXPECT_EQ(stick(3), 1) << "one step off centre is a direction";
    EXPECT_EQ(stick(4), 1);
    EXPECT_EQ(stick(5), 1);
    EXPECT_EQ(stick(0), -1);
    EXPECT_TRUE(e.input.joystick_connected[1]);
    frame(3);
    EXPECT_EQ((std::vector<std::int64_t>{stick(0), stick(1), stick(2), stick(3), stick(4), stick(35)}),
              (std::vector<std::int64_t>{-2, 1, 1, -1, -1, 1}));
    EXPECT_EQ(hold(joystick_code(0, 0)), -2) << "a joystick at rest reports nothing";
}

class CursorAutoHideTest : public InputFixture {
protected:
    CursorAutoHideTest()
        : InputFixture("at 1 move 10 10\nat 2 key A\nat 30 move 20 20\nat 33 key A\n") {}
};

TEST_F(CursorAutoHideTest, TypingHidesTheCursorAfterTheDelayAndMovingShowsIt) {
    std::vector<bool> visible;
    for (std::uint64_t n = 1; n <= 31; ++n) {
        frame(n);
        visible.push_back(t.host().cursor_visible());
    }
    // A pressed at frame 2 (200 ms); 2500 ms later, at frame 27, the cursor goes.
    EXPECT_TRUE(visible[25]);
    EXPECT_FALSE(visible[26]);
    EXPECT_FALSE(visible[28]);
    EXPECT_TRUE(visible[29]) << "moving the mouse shows the cursor again";
    t.engine().cursor.auto_hide_enabled = false;
    for (std::uint64_t n = 32; n <= 70; ++n) frame(n);
    EXPECT_TRUE(t.host().cursor_visible()) << "with auto-hide off typing leaves the cursor alone";
}

}  // namespace
}  // namespace nv
