// Writes what the player does in a window as headless input lines (`--record FILE`), so that a
// play in a window replays headless with `--input FILE` to the same frames.
//
// Each event is written for the frame that sees it: events taken after frame N ended are seen by
// frame N + 1. Window events that only follow the engine's own requests (echo) are left out, as
// are events of the sub windows that the input format cannot name.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include "host/headless/input_script.h"
#include "host/host.h"

namespace nv::host {

class InputRecorder {
public:
    InputRecorder() = default;
    ~InputRecorder();
    InputRecorder(const InputRecorder&) = delete;
    InputRecorder& operator=(const InputRecorder&) = delete;

    // Creates the file and writes its head (the desktop size the game found). False with a
    // message when it cannot be created.
    bool open(const std::string& path, const DesktopInfo& desktop, std::string& error);
    bool is_open() const { return file_ != nullptr; }

    // An event the engine is about to take.
    void record(const Event& event);
    // A message box the player answered with button `answer`.
    void record_answer(int answer);
    // Frame `frame` ended.
    void end_frame(std::uint64_t frame);
    void close();

private:
    void write(ScriptedInput input);  // with lock_ held

    std::mutex lock_;  // events come from the main thread, frame ends from the frame thread
    std::FILE* file_ = nullptr;
    std::uint64_t frames_ended_ = 0;
    bool written_since_flush_ = false;
    int mouse_x_ = -1;  // the pointer as written so far
    int mouse_y_ = -1;
};

}  // namespace nv::host
