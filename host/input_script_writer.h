// Writing input files: the words of lines as the headless host reads them back, and a recorder
// that turns what a player does into such lines, keyed to the game's state wherever the state
// explains the input, so that the file keeps working when the text of the game changes.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/frame_state_tracker.h"
#include "host/host.h"
#include "host/input_lines.h"

namespace nv::host {

// "on click_wait 3", "on click_wait +40", "on choice 45", "after 12".
std::string format_condition(const InputCondition& when);

// The action of a line's events (frames relative to the action): "click 640 600" for a move,
// a left press and its release a frame later, "key Enter" for a press and its release, else
// one event: "move 10 20", "down right", "answer 1", "focus out", "wheel -1", "quit"...
// Keys without a name are written as their code ("down 0xBA"). Empty when the events are not
// one action.
std::string format_action(const std::vector<ScriptedInput>& actions);

// The whole line, "on click_wait 3 click 640 600"; empty when the action has no spelling.
std::string format_input_line(const StateKeyedLine& line);

// "desktop 1280x800", the line that names the desktop a recording was made on.
std::string format_desktop_line(int width, int height);

// The input-file event for a host event; nothing for events an input file does not hold.
std::optional<ScriptedInput> scripted_input_for(const Event& event);

// Records a player's input as state-keyed lines. The first input in a click wait becomes
// "on click_wait N" (with "+D" for the frames the player took), the first input after the
// screen has been still without a message for a while "on choice K", any other "after K"
// counted from the line before. A press released on the next frame is written as "key" or
// "click". Played back on the same game, the file gives every event at the frame it came.
// The host calls frame_state after every frame and input for every event it hands the engine,
// from any thread.
class InputRecorder {
public:
    // Still frames without a message after which input counts as an answer to a choice.
    static constexpr std::uint64_t choice_still_frames = 10;

    void frame_state(const FrameState& state);
    // The event is seen by the frame after the last one reported.
    void input(const ScriptedInput& event);

    // The lines that later input can no longer change, each with its newline; taken once, so a
    // host can append them to its file as the game goes on.
    std::string take_finished_lines();
    // Every line not taken yet, at the end of the run.
    std::string take_all_lines();

private:
    struct Entry {
        StateKeyedLine line;
        std::uint64_t frame = 0;  // that sees the action
    };
    InputCondition condition_for(std::uint64_t frame) const;
    bool merge(const ScriptedInput& event, std::uint64_t frame);
    std::string take_lines(std::uint64_t before_frame);

    std::mutex lock_;
    FrameStateTracker tracker_;
    std::deque<Entry> entries_;
    int pointer_x_ = 0;
    int pointer_y_ = 0;
    bool pointer_known_ = false;
};

}  // namespace nv::host
