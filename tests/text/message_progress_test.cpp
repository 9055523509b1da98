/*
 * Tests message_progress_step, which moves the message on by one frame from the engine's input and
 * clears the caller's wait flag once nothing more is waited for. hold() writes input hold counts
 * by key code, a count of 1 marking a key pressed this frame and larger counts one already held.
 * kinds() builds a message from control element kinds, and wait starts at 1 in each test.
 */
#include "text/message_progress.h"

#include <gtest/gtest.h>

#include "support/test_engine.h"
#include "text/message_text.h"

namespace nv {
namespace {

class MessageProgressTest : public ::testing::Test {
protected:
    MessageTextState& message() { return t.engine().message; }
    void hold(int code, int frames) { t.engine().input.hold[static_cast<std::size_t>(code)] = frames; }
    void kinds(std::string_view list) {
        for (char k : list) append_control_element(message(), k, true);
        terminate_message(message());
    }
    test::TestEngine t;
    std::uint8_t wait = 1;
};

TEST_F(MessageProgressTest, ClickWaitEndsOnAnAdvanceInputPressedThisFrame) {
    kinds("C");
    hold(1, 2);  // held since the last frame: not a new press
    message_progress_step(t.engine(), wait);
    EXPECT_EQ(wait, 1);
    EXPECT_TRUE(message().click_wait);
    EXPECT_EQ(message().element_index, 0) << "the click element stays current";

    hold(13, 1);  // Enter pressed in this frame
    message_progress_step(t.engine(), wait);
    EXPECT_EQ(wait, 0);
    EXPECT_TRUE(message().finished);
    EXPECT_FALSE(message().click_wait);
    EXPECT_EQ(message().element_count, 1) << "the text stays until a clear is requested";
}

TEST_F(MessageProgressTest, SkipInputShowsEverythingAndPassesClickWaits) {
    kinds("EC");
    hold(17, 5);  // Ctrl held
    message_progress_step(t.engine(), wait);
    // Ctrl passes the "E" and the "C" in one step, so the index reaches 2 and timing restarts for
    // what follows.
    EXPECT_EQ(message().element_index, 2) << "the click wait is passed at once";
    EXPECT_TRUE(message().timing_restart);
    EXPECT_EQ(wait, 0);
}

TEST_F(MessageProgressTest, InactiveDisplayFinishesAtOnceAndClearsWhenRequested) {
    kinds("11E");
    message().display_active = 0;
    message().clear_request = true;  // as message_end sets it while the display is inactive
    message_progress_step(t.engine(), wait);
    EXPECT_EQ(wait, 0);
    // With the display inactive the text is dropped without being shown, and the pending clear is
    // consumed.
    EXPECT_FALSE(message().finished);
    EXPECT_EQ(message().element_count, 0);
    EXPECT_EQ(message().kinds_text(), "");
    EXPECT_FALSE(message().clear_request);

    message().display_active = 1;
    wait = 1;
    message_progress_step(t.engine(), wait);  // no elements: finished without being shown
    EXPECT_EQ(wait, 0);
    EXPECT_FALSE(message().finished);
}

}  // namespace
}  // namespace nv
