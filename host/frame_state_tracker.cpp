/*
 * Tracks frame states for state-keyed input lines, which click wait the game is in, and runs of
 * still frames. frame_ended feeds it one state per frame, and line_acted records the frame a
 * line's action takes effect and restarts the counts. met() and passed() judge a line's condition
 * against the last state and those counts. The still counts stay zero until a frame ends after the
 * action frame.
 */
#include "host/frame_state_tracker.h"

#include <algorithm>

namespace nv::host {

void FrameStateTracker::frame_ended(const FrameState& state) {
    state_ = state;
    // Remembers the first frame that reported each new click-wait number, so a wait that lasts
    // several frames keeps its first frame.
    if (state.click_waiting && state.click_waits != click_wait_number_) {
        click_wait_number_ = state.click_waits;
        click_wait_seen_at_ = state.frame;
    }
    // Frames that end before the action has been seen do not count, and they keep every run at
    // zero.
    if (state.frame <= action_frame_) {
        still_ = still_without_message_ = 0;
        return;
    }
    const bool still = !state.picture_changed && (!state.message_shown || state.click_waiting);
    still_ = still ? still_ + 1 : 0;
    if (still && !state.message_shown) {
        ++still_without_message_;
    } else {
        longest_ended_without_message_ = std::max(longest_ended_without_message_, still_without_message_);
        still_without_message_ = 0;
    }
}

void FrameStateTracker::line_acted(std::uint64_t action_frame, const InputCondition& when) {
    action_frame_ = std::max(action_frame_, action_frame);
    still_ = still_without_message_ = longest_ended_without_message_ = 0;
    if (when.kind == InputCondition::Kind::click_wait || when.kind == InputCondition::Kind::message_end) {
        // Records the click wait this line answered, so a following line with count 0 needs a
        // later click wait.
        answered_ = state_.click_waits;
    }
}

bool FrameStateTracker::met(const InputCondition& when) const {
    switch (when.kind) {
    case InputCondition::Kind::click_wait:
        if (!state_.click_waiting) return false;
        // Count 0 means the next click wait after the answered one; any other count asks for
        // exactly that click-wait number.
        return when.count == 0 ? state_.click_waits > answered_ : state_.click_waits == when.count;
    case InputCondition::Kind::message_end:
        if (!state_.message_end_waiting) return false;
        return when.count == 0 ? state_.click_waits > answered_ : state_.message_ends == when.count;
    case InputCondition::Kind::idle: return still_ >= when.count;
    case InputCondition::Kind::choice: return still_without_message_ >= when.count;
    case InputCondition::Kind::after: return true;
    }
    return false;
}

bool FrameStateTracker::passed(const InputCondition& when) const {
    if (when.count == 0) return false;
    switch (when.kind) {
    case InputCondition::Kind::click_wait:
        // For example, with count 3, the wait has passed once the game reports wait 4, or reports
        // wait 3 and is no longer waiting.
        return state_.click_waits > when.count || (state_.click_waits == when.count && !state_.click_waiting);
    case InputCondition::Kind::message_end:
        return state_.message_ends > when.count ||
               (state_.message_ends == when.count && !state_.message_end_waiting);
    default: return false;
    }
}

}  // namespace nv::host
