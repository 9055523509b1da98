// The game's state frame by frame as state-keyed input lines see it. Both the player of an input
// file and the writer that records one follow the states with it, so that what the writer
// writes is met at the same frame when the file is played.
#pragma once

#include <cstdint>

#include "host/host.h"
#include "host/input_lines.h"

namespace nv::host {

class FrameStateTracker {
public:
    // The state at the end of a frame, once per frame in order.
    void frame_ended(const FrameState& state);

    // A line acted: its action is seen by frame `action_frame`. Conditions are checked only at
    // the end of later frames (a click's release comes in between), still frames are counted
    // after it, and a click_wait or message_end line takes the click wait the game is in.
    void line_acted(std::uint64_t action_frame, const InputCondition& when);

    const FrameState& state() const { return state_; }
    std::uint64_t action_frame() const { return action_frame_; }
    // Whether the last frame ended after the last action, so that conditions may be checked.
    bool checking() const { return state_.frame > action_frame_; }

    // Whether the condition of a click_wait, message_end, idle or choice line holds now.
    bool met(const InputCondition& when) const;
    // A numbered click wait or message end that began and ended without being met.
    bool passed(const InputCondition& when) const;

    // Still frames in a row after the last action: nothing moved on the screen, and a message
    // was not on its way (a click wait counts as still). The second count also wants no message.
    std::uint64_t still_frames() const { return still_; }
    std::uint64_t still_frames_without_message() const { return still_without_message_; }
    // The longest run without a message that ended since the last action: a choice line of a
    // run no longer than it would have been met at that earlier run.
    std::uint64_t longest_ended_run_without_message() const { return longest_ended_without_message_; }

    // The frame at whose end the click wait the game is in was first reported.
    std::uint64_t click_wait_seen_at() const { return click_wait_seen_at_; }
    // The click wait the last click_wait or message_end line acted in; 0 before any.
    std::uint64_t answered_click_wait() const { return answered_; }

private:
    FrameState state_;
    std::uint64_t action_frame_ = 0;
    std::uint64_t still_ = 0;
    std::uint64_t still_without_message_ = 0;
    std::uint64_t longest_ended_without_message_ = 0;
    std::uint64_t click_wait_number_ = 0;
    std::uint64_t click_wait_seen_at_ = 0;
    std::uint64_t answered_ = 0;
};

}  // namespace nv::host
