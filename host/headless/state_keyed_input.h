// Plays the state-keyed lines of an input file ("on ...", "after ..."): one line at a time, in
// the order of the file, each when the game reaches its state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/frame_state_tracker.h"
#include "host/input_lines.h"

namespace nv::host {

class StateKeyedInputPlayer {
public:
    explicit StateKeyedInputPlayer(std::vector<StateKeyedLine> lines = {});

    // The events of the lines due from the start: "after" lines before any "on" line. Each
    // event's frame is the frame that sees it.
    void start(std::vector<ScriptedInput>& due);

    // After the frame `state` reports: the events of every line whose condition it meets, and
    // messages for the person running the game (a numbered click wait that went by, a line
    // that has waited very long).
    void frame_ended(const FrameState& state, std::vector<ScriptedInput>& due, std::vector<std::string>& notes);

    // The game waits without ending frames and no other input is left: the next line acts now,
    // at `frame`, whatever its condition. False when no line is left.
    bool release_next(std::uint64_t frame, std::vector<ScriptedInput>& due);

    bool used_up() const { return next_ >= lines_.size(); }

    // A line that has waited this many frames for its condition is reported, once.
    static constexpr std::uint64_t long_wait_frames = 3600;

private:
    void act(std::uint64_t action_frame, std::vector<ScriptedInput>& due);
    void schedule_after_lines(std::vector<ScriptedInput>& due);

    std::vector<StateKeyedLine> lines_;
    std::size_t next_ = 0;
    FrameStateTracker tracker_;
    std::uint64_t waiting_since_ = 0;  // the frame after which the current line began to wait
    bool long_wait_reported_ = false;
};

}  // namespace nv::host
