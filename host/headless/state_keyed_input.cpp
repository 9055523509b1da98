/*
 * Plays the "on" and "after" lines in file order, one line at a time. `next_` marks the current
 * line, and `act` moves its events to their action frame and advances `next_`. After each frame,
 * `frame_ended` feeds the frame state to the tracker and then handles the current line: it acts on
 * a met condition, skips a click wait that has already passed, or stops. Each action is followed
 * by any "after" lines. `start` handles the "after" lines at the top of the file, and
 * `release_next` forces the current line when the game stalls.
 */
#include "host/headless/state_keyed_input.h"

#include "host/input_script_writer.h"

namespace nv::host {

namespace {

std::string where_the_game_is(const FrameState& s, const FrameStateTracker& tracker) {
    std::string text = "the game is at click wait " + std::to_string(s.click_waits);
    text += s.click_waiting ? " and waits for a click" : ", not waiting for a click";
    if (tracker.still_frames() > 0) text += ", still for " + std::to_string(tracker.still_frames()) + " frames";
    return text;
}

std::string named(const StateKeyedLine& line) {
    return "input line " + std::to_string(line.line) + " (" + format_condition(line.when) + ")";
}

}  // namespace

StateKeyedInputPlayer::StateKeyedInputPlayer(std::vector<StateKeyedLine> lines) : lines_(std::move(lines)) {}

void StateKeyedInputPlayer::start(std::vector<ScriptedInput>& due) { schedule_after_lines(due); }

void StateKeyedInputPlayer::act(std::uint64_t action_frame, std::vector<ScriptedInput>& due) {
    // This advances `next_` at once, so callers check `used_up()` first. The reference stays valid
    // because `lines_` never changes size.
    const StateKeyedLine& line = lines_[next_++];
    // Event frames are offsets from the line's action. An event at offset 1 with action frame 120
    // is due at frame 121.
    for (ScriptedInput e : line.actions) {
        e.frame += action_frame;
        due.push_back(e);
    }
    tracker_.line_acted(action_frame, line.when);
    // The next line's wait is counted from here, so the long-wait report measures from the
    // previous line's action.
    waiting_since_ = action_frame;
    long_wait_reported_ = false;
}

// "after" lines need no state: they are due as soon as the line before them has acted.
void StateKeyedInputPlayer::schedule_after_lines(std::vector<ScriptedInput>& due) {
    // Chained "after" lines accumulate. If the previous line acted at 100, "after 5" acts at 105,
    // and a following "after 3" acts at 108.
    while (!used_up() && lines_[next_].when.kind == InputCondition::Kind::after) {
        act(tracker_.action_frame() + lines_[next_].when.count, due);
    }
}

void StateKeyedInputPlayer::frame_ended(const FrameState& state, std::vector<ScriptedInput>& due,
                                        std::vector<std::string>& notes) {
    tracker_.frame_ended(state);
    while (!used_up() && tracker_.checking()) {
        const StateKeyedLine& line = lines_[next_];
        if (tracker_.met(line.when)) {
            // With the default delay of 1, a condition met by frame 50 acts at frame 51.
            act(state.frame + line.when.delay, due);
            schedule_after_lines(due);
            continue;
        }
        if (tracker_.passed(line.when)) {
            notes.push_back(named(line) + ": that click wait went by before the line's turn (" +
                            where_the_game_is(state, tracker_) + "); the line is skipped");
            ++next_;
            waiting_since_ = state.frame;
            long_wait_reported_ = false;
            schedule_after_lines(due);
            continue;
        }
        // For example, a line waiting since frame 100 is reported at frame 3700. It is not
        // reported again until a line acts or is skipped.
        if (!long_wait_reported_ && state.frame - waiting_since_ >= long_wait_frames) {
            long_wait_reported_ = true;
            notes.push_back(named(line) + " has waited " + std::to_string(state.frame - waiting_since_) +
                            " frames; " + where_the_game_is(state, tracker_));
        }
        // An unmet line blocks every later line, which keeps the file's order.
        return;
    }
}

bool StateKeyedInputPlayer::release_next(std::uint64_t frame, std::vector<ScriptedInput>& due) {
    if (used_up()) return false;
    // A forced line acts exactly at `frame`; its "+D" delay is not added.
    act(frame, due);
    schedule_after_lines(due);
    return true;
}

}  // namespace nv::host
