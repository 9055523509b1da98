// Writes what the player does in a window as an input file (`--record FILE`), so that a play in
// a window replays headless with `--input FILE` to the same frames.
//
// The lines are keyed to the game's state where the state explains them ("on click_wait 3",
// "on choice 45") and counted from the line before otherwise ("after 12"), so the file still
// plays when the text of the game changes. Window events that only follow the engine's own
// requests (echo) are left out, as are events of the sub windows that the format cannot name.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include "host/host.h"
#include "host/input_script_writer.h"

namespace nv::host {

class InputRecordingFile {
public:
    InputRecordingFile() = default;
    ~InputRecordingFile();
    InputRecordingFile(const InputRecordingFile&) = delete;
    InputRecordingFile& operator=(const InputRecordingFile&) = delete;

    // Creates the file and writes its head (the desktop size the game found). False with a
    // message when it cannot be created.
    bool open(const std::string& path, const DesktopInfo& desktop, std::string& error);
    bool is_open() const { return file_ != nullptr; }

    // An event the engine is about to take.
    void record(const Event& event);
    // A message box the player answered with button `answer`.
    void record_answer(int answer);
    // The text entered in an input dialog, as a "type" line.
    void record_typed_text(const std::string& utf8);
    // The state frame `state.frame` left the game in, reported before end_frame.
    void frame_state(const FrameState& state);
    // Frame `frame` ended: the lines no later input can change go to the file.
    void end_frame(std::uint64_t frame);
    // Writes the lines still held and closes the file.
    void close();

private:
    void input(ScriptedInput input);  // with lock_ held

    std::mutex lock_;  // events come from the main thread, frame ends from the frame thread
    std::FILE* file_ = nullptr;
    InputRecorder lines_;
    int mouse_x_ = -1;  // the pointer as recorded so far
    int mouse_y_ = -1;
};

}  // namespace nv::host
