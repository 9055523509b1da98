/*
 * Turns the engine's events, message box answers and typed texts into ScriptedInput values and
 * hands them to an InputRecorder, which shapes the lines. Each frame end moves the lines the
 * recorder calls finished into the file, and close moves everything left. Every public method
 * takes lock_ and does nothing while no file is open, so input from the main thread and frame ends
 * from the frame thread never touch the recorder at once. Events are recorded before the
 * frame_state and end_frame of the frame that takes them.
 */
#include "host/headless/input_recorder.h"

namespace nv::host {

// Closing here lets the lines still held reach the file even when close was never called.
InputRecordingFile::~InputRecordingFile() { close(); }

bool InputRecordingFile::open(const std::string& path, const DesktopInfo& desktop, std::string& error) {
    std::lock_guard<std::mutex> guard(lock_);
    file_ = std::fopen(path.c_str(), "w");
    if (file_ == nullptr) {
        error = "cannot create the recording \"" + path + "\"";
        return false;
    }
    // The head is flushed at once, so even a run that crashes on its first frame leaves a file
    // naming the desktop size the game started with.
    std::fputs("# Input recorded by nerivo in a window; replay it with: nerivo --headless --input FILE GAME\n", file_);
    std::fprintf(file_, "%s\n", format_desktop_line(desktop.width, desktop.height).c_str());
    std::fflush(file_);
    return true;
}

// Called only with lock_ held by the caller; lock_ is not recursive, so locking here would
// deadlock.
void InputRecordingFile::input(ScriptedInput input) { lines_.input(input); }

void InputRecordingFile::record(const Event& event) {
    std::lock_guard<std::mutex> guard(lock_);
    // Echoes only follow the engine's own requests, so a replay would produce them again by
    // itself.
    if (file_ == nullptr || event.echo) return;
    using Kind = ScriptedInput::Kind;
    ScriptedInput in;
    const auto button = [&](Kind kind) {
        // The press happens where the pointer is; say so when no movement was seen there.
        if (event.window == 0 && (event.x != mouse_x_ || event.y != mouse_y_)) {
            ScriptedInput move;
            move.kind = Kind::move;
            move.x = mouse_x_ = event.x;
            move.y = mouse_y_ = event.y;
            input(move);
        }
        in.kind = kind;
        in.code = event.code;
        input(in);
    };
    switch (event.kind) {
    case EventKind::key_down:
    case EventKind::key_up:
        in.kind = event.kind == EventKind::key_down ? Kind::down : Kind::up;
        in.code = event.code;
        input(in);
        break;
    case EventKind::mouse_down: button(Kind::down); break;
    case EventKind::mouse_up: button(Kind::up); break;
    case EventKind::mouse_move:
        // Moves over sub windows are dropped and leave the recorded pointer where it was.
        if (event.window != 0) break;
        in.kind = Kind::move;
        in.x = mouse_x_ = event.x;
        in.y = mouse_y_ = event.y;
        input(in);
        break;
    case EventKind::mouse_wheel:
        in.kind = Kind::wheel;
        in.code = event.code;
        input(in);
        break;
    case EventKind::activated:
    case EventKind::deactivated:
        if (event.window != 0) break;
        in.kind = event.kind == EventKind::activated ? Kind::focus_in : Kind::focus_out;
        input(in);
        break;
    case EventKind::close_requested:
    case EventKind::terminate:  // a replay ends where the signal ended the play
        // Window 0 closing, or a terminate signal, becomes quit; a sub window's close keeps its
        // number in code.
        in.kind = event.window == 0 ? Kind::quit : Kind::close;
        in.code = event.window;
        input(in);
        break;
    case EventKind::resized:
        if (event.window != 0) break;
        in.kind = Kind::resize;
        in.x = event.x;
        in.y = event.y;
        input(in);
        break;
    case EventKind::maximized:
    case EventKind::minimized:
    case EventKind::restored:
        if (event.window != 0) break;
        in.kind = event.kind == EventKind::maximized   ? Kind::maximize
                  : event.kind == EventKind::minimized ? Kind::minimize
                                                       : Kind::restore;
        input(in);
        break;
    case EventKind::files_dropped:
        in.kind = Kind::drop;
        // One drop line per path, all reusing the same input value with only its path changed.
        for (const std::string& path : event.paths) {
            in.path = path;
            input(in);
        }
        break;
    default:
        break;
    }
}

void InputRecordingFile::record_answer(int answer) {
    std::lock_guard<std::mutex> guard(lock_);
    if (file_ == nullptr) return;
    ScriptedInput in;
    in.kind = ScriptedInput::Kind::answer;
    in.code = answer;
    input(in);
}

void InputRecordingFile::record_typed_text(const std::string& utf8) {
    std::lock_guard<std::mutex> guard(lock_);
    if (file_ == nullptr) return;
    ScriptedInput in;
    in.kind = ScriptedInput::Kind::type;
    in.path = utf8;
    input(in);
}

void InputRecordingFile::frame_state(const FrameState& state) {
    std::lock_guard<std::mutex> guard(lock_);
    if (file_ != nullptr) lines_.frame_state(state);
}

void InputRecordingFile::end_frame(std::uint64_t /*frame*/) {
    std::lock_guard<std::mutex> guard(lock_);
    // The frame number is unused: the recorder knows which lines are finished from the frame
    // states it was given.
    if (file_ == nullptr) return;
    // Kept on disk as the play goes on: a crash still leaves the input that led to it.
    const std::string lines = lines_.take_finished_lines();
    if (!lines.empty()) {
        std::fputs(lines.c_str(), file_);
        std::fflush(file_);
    }
}

void InputRecordingFile::close() {
    std::lock_guard<std::mutex> guard(lock_);
    if (file_ == nullptr) return;
    // Lines still waiting on later input are written as they stand; file_ set to null turns every
    // later call into a no-op, including a second close.
    std::fputs(lines_.take_all_lines().c_str(), file_);
    std::fclose(file_);
    file_ = nullptr;
}

}  // namespace nv::host
