/*
 * Turns what the host reports into the text lines of an input file. Host events become
 * ScriptedInput through scripted_input_for. InputRecorder::input stamps each one with the frame
 * after the last one reported by frame_state, and tries merge to fold it into the previous entry;
 * otherwise it opens a new entry whose condition condition_for reads from the tracker. Entries
 * wait in a deque until take_finished_lines or take_all_lines spells them with format_input_line.
 * Every public recorder method takes the same mutex, so frame_state and input may come from
 * different threads.
 */
#include "host/input_script_writer.h"

#include <cstdio>

#include "host/virtual_keys.h"

namespace nv::host {

namespace {

using Kind = ScriptedInput::Kind;

// Keys without a name are written as their code, "0xBA".
std::string key_name(int code) {
    const std::string_view name = virtual_key_name(code);
    if (!name.empty()) return std::string(name);
    char hex[8];
    // Only the low byte is printed, so an unnamed code of 0x1BA would also be written as 0xBA.
    std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned>(code & 0xFF));
    return hex;
}

// Only quotes and backslashes are escaped, so a"b becomes "a\"b"; every other byte, UTF-8 or
// newline included, passes through unchanged.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out + "\"";
}

// Each kind reads the fields that input_lines gives it. desktop and any kind the switch does not
// match give an empty string, and format_input_line then returns an empty line for it.
std::string format_event(const ScriptedInput& e) {
    const auto number = [](long long n) { return std::to_string(n); };
    switch (e.kind) {
    case Kind::move: return "move " + number(e.x) + " " + number(e.y);
    case Kind::down:
    case Kind::up: return (e.kind == Kind::down ? "down " : "up ") + key_name(e.code);
    case Kind::answer: return "answer " + number(e.code);
    case Kind::quit: return "quit";
    case Kind::focus_out: return "focus out";
    case Kind::focus_in: return "focus in";
    case Kind::wheel: return "wheel " + number(e.code);
    case Kind::joystick: {
        std::string text = "joystick " + number(e.code) + " " + number(e.x) + " " + number(e.y);
        // Buttons are appended only when some are held, in unpadded hex: a mask of 5 gives " 0x5".
        if (e.buttons != 0) {
            char mask[16];
            std::snprintf(mask, sizeof mask, " 0x%X", static_cast<unsigned>(e.buttons));
            text += mask;
        }
        return text;
    }
    case Kind::resize: return "resize " + number(e.x) + " " + number(e.y);
    case Kind::maximize: return "maximize";
    case Kind::minimize: return "minimize";
    case Kind::restore: return "restore";
    case Kind::close: return "close " + number(e.code);
    case Kind::drop: return "drop " + quoted(e.path);
    case Kind::type: return "type " + quoted(e.path);
    case Kind::desktop: break;  // a line of its own, not an action
    }
    return {};
}

// Matches exactly the pair merge builds: a down at relative frame 0 and an up of the same code at
// relative frame 1.
bool is_release_of(const ScriptedInput& release, const ScriptedInput& press) {
    return press.kind == Kind::down && press.frame == 0 && release.kind == Kind::up && release.frame == 1 &&
           release.code == press.code;
}

}  // namespace

std::string format_condition(const InputCondition& when) {
    using C = InputCondition::Kind;
    // after takes no "on" and ignores delay, so count 12 gives "after 12".
    if (when.kind == C::after) return "after " + std::to_string(when.count);
    std::string text = "on ";
    switch (when.kind) {
    case C::click_wait: text += "click_wait"; break;
    case C::message_end: text += "message_end"; break;
    case C::idle: text += "idle"; break;
    case C::choice: text += "choice"; break;
    case C::after: break;
    }
    // A count of 0 and a delay of 1 are the defaults and are left out: {click_wait, 3, 40} gives
    // "on click_wait 3 +40", and {click_wait, 0, 1} gives just "on click_wait".
    if (when.count != 0) text += " " + std::to_string(when.count);
    if (when.delay != 1) text += " +" + std::to_string(when.delay);
    return text;
}

std::string format_action(const std::vector<ScriptedInput>& a) {
    // Any other three-event list, such as a right-button press after a move, has no spelling and
    // gives an empty string.
    if (a.size() == 3 && a[0].kind == Kind::move && a[0].frame == 0 && a[1].code == vk::left_button &&
        is_release_of(a[2], a[1])) {
        return "click " + std::to_string(a[0].x) + " " + std::to_string(a[0].y);
    }
    // The pair may hold any code, mouse buttons included, and is written with the code's name.
    if (a.size() == 2 && is_release_of(a[1], a[0])) return "key " + key_name(a[0].code);
    if (a.size() == 1 && a[0].frame == 0) return format_event(a[0]);
    return {};
}

std::string format_input_line(const StateKeyedLine& line) {
    const std::string action = format_action(line.actions);
    return action.empty() ? std::string() : format_condition(line.when) + " " + action;
}

std::string format_desktop_line(int width, int height) {
    return "desktop " + std::to_string(width) + "x" + std::to_string(height);
}

// Key and mouse presses share down and up and differ only in code. Kinds an input file does not
// hold give nullopt.
std::optional<ScriptedInput> scripted_input_for(const Event& event) {
    ScriptedInput e;
    switch (event.kind) {
    case EventKind::key_down:
    case EventKind::mouse_down: e.kind = Kind::down; break;
    case EventKind::key_up:
    case EventKind::mouse_up: e.kind = Kind::up; break;
    case EventKind::mouse_move: e.kind = Kind::move; break;
    case EventKind::mouse_wheel: e.kind = Kind::wheel; break;
    case EventKind::activated: e.kind = Kind::focus_in; break;
    case EventKind::deactivated: e.kind = Kind::focus_out; break;
    case EventKind::close_requested: e.kind = Kind::quit; break;
    default: return std::nullopt;
    }
    e.code = event.code;
    e.x = event.x;
    e.y = event.y;
    // Fields the kind does not use are zeroed, so the result depends only on the fields its kind
    // reads.
    if (e.kind == Kind::move || e.kind == Kind::quit || e.kind == Kind::focus_in || e.kind == Kind::focus_out) e.code = 0;
    if (e.kind != Kind::move) e.x = e.y = 0;
    return e;
}

// input stamps events with the frame after the last one reported here, so this must come after
// every frame.
void InputRecorder::frame_state(const FrameState& state) {
    std::lock_guard<std::mutex> guard(lock_);
    tracker_.frame_ended(state);
}

// The condition under which playing the file gives an input seen by `frame` at that frame: the
// player checks conditions at the end of each frame after the last line's action, and the
// first frame that meets one acts.
InputCondition InputRecorder::condition_for(std::uint64_t frame) const {
    const FrameState& s = tracker_.state();
    // A click wait counts only while the tracker is checking, and only if its number is past the
    // last one a line already answered, so a second input in the same wait falls through to choice
    // or after.
    if (tracker_.checking() && s.click_waiting && s.click_waits > tracker_.answered_click_wait()) {
        // Playback checks only after the previous action, so the condition is met at the later of
        // the two frames. A wait seen at frame 100 after an action at 120 gives a met_at of 121;
        // input seen by frame 140 then gives "+19".
        const std::uint64_t met_at = std::max(tracker_.click_wait_seen_at(), tracker_.action_frame() + 1);
        return {InputCondition::Kind::click_wait, s.click_waits, frame - met_at};
    }
    const std::uint64_t still = tracker_.still_frames_without_message();
    // The still run must also exceed the longest run that already ended without a message.
    // Otherwise, on playback, that earlier run could meet "on choice K" first.
    if (tracker_.checking() && still >= choice_still_frames && still > tracker_.longest_ended_run_without_message()) {
        return {InputCondition::Kind::choice, still, 1};
    }
    // A previous action at frame 50 and input seen by frame 62 give "after 12".
    return {InputCondition::Kind::after, frame - tracker_.action_frame(), 1};
}

// Folds an event into the last line where that writes the same events shorter: pointer moves
// within one frame, and a press released on the next frame ("key", or "click" after a move).
bool InputRecorder::merge(const ScriptedInput& event, std::uint64_t frame) {
    if (entries_.empty()) return false;
    Entry& last = entries_.back();
    std::vector<ScriptedInput>& a = last.line.actions;
    // Several moves in one frame collapse into the single move action, which keeps the last
    // position.
    if (event.kind == Kind::move && last.frame == frame && a.size() == 1 && a[0].kind == Kind::move) {
        a[0].x = event.x;
        a[0].y = event.y;
        return true;
    }
    // A release folds only if it comes on the very next frame after a lone press of the same code.
    // Later or different releases get lines of their own.
    if (event.kind != Kind::up || last.frame + 1 != frame || a.size() != 1 || a[0].kind != Kind::down ||
        a[0].code != event.code) {
        return false;
    }
    ScriptedInput release = event;
    release.frame = 1;
    // A left press whose previous entry is a lone move at the same frame joins that move, forming
    // the three-event "click". The press's own entry is then dropped.
    if (event.code == vk::left_button && entries_.size() >= 2) {
        Entry& before = entries_[entries_.size() - 2];
        std::vector<ScriptedInput>& b = before.line.actions;
        if (before.frame == last.frame && b.size() == 1 && b[0].kind == Kind::move) {
            b.push_back(a[0]);
            b.push_back(release);
            entries_.pop_back();
            return true;
        }
    }
    // Otherwise the press and release stay one line, spelled "key".
    a.push_back(release);
    return true;
}

void InputRecorder::input(const ScriptedInput& event) {
    std::lock_guard<std::mutex> guard(lock_);
    const std::uint64_t frame = tracker_.state().frame + 1;
    if (merge(event, frame)) return;
    Entry entry;
    entry.frame = frame;
    // The condition is measured before line_acted makes this frame the reference for the next
    // line. Merged events skip both steps, so they leave the reference where it was.
    entry.line.when = condition_for(frame);
    entry.line.actions.push_back(event);
    entry.line.actions.back().frame = 0;
    tracker_.line_acted(frame, entry.line.when);
    entries_.push_back(std::move(entry));
}

std::string InputRecorder::take_lines(std::uint64_t before_frame) {
    std::string text;
    // Entries are in frame order, so the loop stops at the first one at or after before_frame.
    while (!entries_.empty() && entries_.front().frame < before_frame) {
        text += format_input_line(entries_.front().line) + "\n";
        entries_.pop_front();
    }
    return text;
}

std::string InputRecorder::take_finished_lines() {
    std::lock_guard<std::mutex> guard(lock_);
    // The next input is seen at state.frame + 1 or later, and merge reaches back only to entries
    // at that frame or the one before, so entries before state.frame can no longer change.
    return take_lines(tracker_.state().frame);
}

std::string InputRecorder::take_all_lines() {
    std::lock_guard<std::mutex> guard(lock_);
    // UINT64_MAX is past every frame, so every pending entry is written.
    return take_lines(UINT64_MAX);
}

}  // namespace nv::host
