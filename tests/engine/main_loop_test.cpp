/*
 * Drives the engine's main loop on a headless host limited to three frames. The fixture builds the
 * window, layer tree and thread tree, then resets the frame clock. Only after that may
 * run_main_loop or frame_step be called. The tests check how frame_step treats the close box, quit
 * requests and run_again. They also check that issue_quit_request ends the run only once
 * drain_messages handles it.
 */
#include "engine/main_loop.h"

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/subsystems.h"
#include "support/test_engine.h"

namespace nv {
namespace {

class MainLoopTest : public ::testing::Test {
protected:
    // The {.frames = 3} default makes the host stop the loop after three frames. The 8×4 window
    // keeps every frame cheap.
    explicit MainLoopTest(host::HeadlessOptions options = {.frames = 3}) : t(options) {
        Engine& e = t.engine();
        e.windows[0].client_width = 8;
        e.windows[0].client_height = 4;
        e.windows[0].screen_width = 8;
        e.windows[0].screen_height = 4;
        create_main_window(e);
        create_layer_tree(e);
        create_thread_tree(e);
        reset_frame_clock(e.clock, t.host().now_ms());
    }
    test::TestEngine t;
};

TEST_F(MainLoopTest, RunsPacedFramesUntilTheHostStopsIt) {
    Engine& e = t.engine();
    run_main_loop(e);
    EXPECT_EQ(e.frame_steps, 3u);
    EXPECT_EQ(e.clock.frame_counter, 3u);
    EXPECT_TRUE(e.windows[0].shown) << "shown on the first frame";
    EXPECT_TRUE(e.quit_request);
    EXPECT_FALSE(e.running);
    // 16 + 17 + 16 are the first three periods of the 60 fps frame clock. No frame sleeps longer
    // than its period.
    EXPECT_EQ(t.host().now_ms(), 16u + 17u + 16u) << "each frame takes exactly its period";
}

TEST_F(MainLoopTest, QuitRequestEndsTheFrameStepAtOnceAndCloseBoxPausesIt) {
    Engine& e = t.engine();
    e.close_box_open = true;
    // While the close box is open, the step returns false without advancing the frame counter.
    EXPECT_FALSE(frame_step(e));
    EXPECT_EQ(e.clock.frame_counter, 0u);
    e.close_box_open = false;
    e.quit_request = true;
    // A pending quit request makes the step return true at once, before any frame is counted.
    EXPECT_TRUE(frame_step(e));
    EXPECT_EQ(e.clock.frame_counter, 0u);
}

TEST_F(MainLoopTest, RunAgainLeftFromBeforeTheStepDoesNotRepeatIt) {
    Engine& e = t.engine();
    e.clock.run_again = true;  // cleared by the step itself, so only one pass runs
    EXPECT_FALSE(frame_step(e));
    EXPECT_EQ(e.clock.frame_counter, 1u);
    EXPECT_EQ(e.frame_steps, 1u);
}

TEST_F(MainLoopTest, IssuedQuitClosesTheWindowWithoutAsking) {
    Engine& e = t.engine();
    e.running = true;
    issue_quit_request();
    EXPECT_EQ(e.windows[0].close_reason, 2);
    // issue_quit_request only marks the window. running drops only when drain_messages processes
    // that mark.
    drain_messages(e);
    EXPECT_FALSE(e.running);
}

}  // namespace
}  // namespace nv
