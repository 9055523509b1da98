#include "host/headless/input_recorder.h"

namespace nv::host {

InputRecorder::~InputRecorder() { close(); }

bool InputRecorder::open(const std::string& path, const DesktopInfo& desktop, std::string& error) {
    std::lock_guard<std::mutex> guard(lock_);
    file_ = std::fopen(path.c_str(), "w");
    if (file_ == nullptr) {
        error = "cannot create the recording \"" + path + "\"";
        return false;
    }
    std::fputs("# Input recorded by nerivo in a window; replay it with: nerivo --headless --input FILE GAME\n", file_);
    ScriptedInput head;
    head.kind = ScriptedInput::Kind::desktop;
    head.x = desktop.width;
    head.y = desktop.height;
    std::fprintf(file_, "%s\n", format_input_line(head).c_str());
    std::fflush(file_);
    return true;
}

void InputRecorder::write(ScriptedInput input) {
    input.frame = frames_ended_ + 1;
    std::fprintf(file_, "%s\n", format_input_line(input).c_str());
    written_since_flush_ = true;
}

void InputRecorder::record(const Event& event) {
    std::lock_guard<std::mutex> guard(lock_);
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
            write(move);
        }
        in.kind = kind;
        in.code = event.code;
        write(in);
    };
    switch (event.kind) {
    case EventKind::key_down:
    case EventKind::key_up:
        in.kind = event.kind == EventKind::key_down ? Kind::down : Kind::up;
        in.code = event.code;
        write(in);
        break;
    case EventKind::mouse_down: button(Kind::down); break;
    case EventKind::mouse_up: button(Kind::up); break;
    case EventKind::mouse_move:
        if (event.window != 0) break;
        in.kind = Kind::move;
        in.x = mouse_x_ = event.x;
        in.y = mouse_y_ = event.y;
        write(in);
        break;
    case EventKind::mouse_wheel:
        in.kind = Kind::wheel;
        in.code = event.code;
        write(in);
        break;
    case EventKind::activated:
    case EventKind::deactivated:
        if (event.window != 0) break;
        in.kind = event.kind == EventKind::activated ? Kind::focus_in : Kind::focus_out;
        write(in);
        break;
    case EventKind::close_requested:
    case EventKind::terminate:  // a replay ends where the signal ended the play
        in.kind = event.window == 0 ? Kind::quit : Kind::close;
        in.code = event.window;
        write(in);
        break;
    case EventKind::resized:
        if (event.window != 0) break;
        in.kind = Kind::resize;
        in.x = event.x;
        in.y = event.y;
        write(in);
        break;
    case EventKind::maximized:
    case EventKind::minimized:
    case EventKind::restored:
        if (event.window != 0) break;
        in.kind = event.kind == EventKind::maximized   ? Kind::maximize
                  : event.kind == EventKind::minimized ? Kind::minimize
                                                       : Kind::restore;
        write(in);
        break;
    case EventKind::files_dropped:
        in.kind = Kind::drop;
        for (const std::string& path : event.paths) {
            in.path = path;
            write(in);
        }
        break;
    default:
        break;
    }
}

void InputRecorder::record_answer(int answer) {
    std::lock_guard<std::mutex> guard(lock_);
    if (file_ == nullptr) return;
    ScriptedInput in;
    in.kind = ScriptedInput::Kind::answer;
    in.code = answer;
    write(in);
}

void InputRecorder::end_frame(std::uint64_t frame) {
    std::lock_guard<std::mutex> guard(lock_);
    frames_ended_ = frame;
    // Kept on disk as the play goes on: a crash still leaves the input that led to it.
    if (file_ != nullptr && written_since_flush_) {
        std::fflush(file_);
        written_since_flush_ = false;
    }
}

void InputRecorder::close() {
    std::lock_guard<std::mutex> guard(lock_);
    if (file_ == nullptr) return;
    std::fclose(file_);
    file_ = nullptr;
}

}  // namespace nv::host
