#include "text/message_progress.h"

#include <gtest/gtest.h>

#include "support/test_engine.h"

namespace nv {
namespace {

class MessageProgressTest : public ::testing::Test {
protected:
    MessageTextState& message() { return t.engine().message; }
    void hold(int code, int frames) { t.engine().input.hold[static_cast<std::size_t>(code)] = frames; }
    test::TestEngine t;
    std::uint8_t wait = 1;
};

TEST_F(MessageProgressTest, ClickWaitEndsOnAnAdvanceInputPressedThisFrame) {
    message().element_kinds = "C";
    message().click_wait = true;
    hold(1, 2);  // held since the last frame: not a new press
    message_progress_step(t.engine(), wait);
    EXPECT_EQ(wait, 1);
    EXPECT_TRUE(message().click_wait);

    hold(13, 1);  // Enter pressed in this frame
    message_progress_step(t.engine(), wait);
    EXPECT_EQ(wait, 0);
    EXPECT_TRUE(message().finished);
    EXPECT_EQ(message().element_count(), 0) << "the message is cleared when finished";
}

TEST_F(MessageProgressTest, SkipInputShowsEverythingAndPassesClickWaits) {
    message().element_kinds = "1C1";
    hold(17, 5);  // Ctrl held
    message_progress_step(t.engine(), wait);
    EXPECT_TRUE(message().show_all);
    EXPECT_EQ(wait, 1) << "characters remain to be shown";

    message().click_wait = true;
    message().element_index = 1;
    message().show_all = false;
    message_progress_step(t.engine(), wait);
    EXPECT_FALSE(message().click_wait);
    EXPECT_TRUE(message().timing_restart);
}

TEST_F(MessageProgressTest, InactiveDisplayOrNoElementsFinishAtOnceWithoutMarkingShown) {
    message().element_kinds = "11";
    message().display_active = false;
    message_progress_step(t.engine(), wait);
    EXPECT_EQ(wait, 0);
    EXPECT_FALSE(message().finished);

    message().display_active = true;
    wait = 1;
    message_progress_step(t.engine(), wait);  // cleared: no elements
    EXPECT_EQ(wait, 0);
    EXPECT_FALSE(message().finished);
}

}  // namespace
}  // namespace nv
