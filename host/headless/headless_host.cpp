#include "host/headless/headless_host.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "host/encoding.h"
#include "host/headless/png_writer.h"
#include "host/termination_signals.h"

namespace nv::host {

namespace {

void print_utf8(std::string_view sjis_text) {
    const std::string text = sjis_to_utf8(sjis_text);
    std::fwrite(text.data(), 1, text.size(), stderr);
}

int button_count(MessageBoxButtons buttons) {
    switch (buttons) {
    case MessageBoxButtons::ok: return 1;
    case MessageBoxButtons::ok_cancel:
    case MessageBoxButtons::yes_no: return 2;
    case MessageBoxButtons::yes_no_cancel: return 3;
    }
    return 1;
}

}  // namespace

HeadlessHost::HeadlessHost(HeadlessOptions options)
    : options_(std::move(options)), state_keyed_(options_.input.keyed) {
    const auto count_joystick = [this](const ScriptedInput& s) {
        if (s.kind == ScriptedInput::Kind::joystick) joystick_count_ = std::max(joystick_count_, s.code + 1);
    };
    for (const ScriptedInput& s : options_.input.timed) count_joystick(s);
    for (const StateKeyedLine& line : options_.input.keyed) {
        for (const ScriptedInput& s : line.actions) count_joystick(s);
    }
    std::vector<ScriptedInput> due;
    state_keyed_.start(due);
    schedule(due);
    queue_input_for(1);
    real_start_ms_ = real_ms();
    if (!options_.audio_out.empty()) audio_out_.open(options_.audio_out, audio_rate, audio_out_error_);
}

HeadlessHost::~HeadlessHost() { finish_audio_out(); }

std::uint32_t HeadlessHost::real_ms() {
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::uint32_t HeadlessHost::now_ms() {
    if (options_.real_clock) return real_ms();
    std::lock_guard<std::mutex> guard(lock_);
    return static_cast<std::uint32_t>(virtual_ms_);
}

void HeadlessHost::sleep_ms(std::uint32_t ms) {
    if (options_.real_clock) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        mix_until(static_cast<std::uint32_t>(real_ms() - real_start_ms_));
        return;
    }
    std::unique_lock<std::mutex> guard(lock_);
    std::uint64_t remaining = ms;
    for (;;) {
        sound_turn_.wait(guard, [this] { return !sound_round_running_; });
        if (sound_waiting_ && sound_deadline_ <= virtual_ms_ + remaining) {
            // The sound thread's pause ends within this sleep: its round runs at that time.
            const std::uint64_t step = sound_deadline_ > virtual_ms_ ? sound_deadline_ - virtual_ms_ : 0;
            virtual_ms_ += step;
            remaining -= step;
            mix_until(virtual_ms_);
            sound_waiting_ = false;
            sound_round_running_ = true;
            sound_turn_.notify_all();
            continue;
        }
        virtual_ms_ += remaining;
        mix_until(virtual_ms_);
        return;
    }
}

void HeadlessHost::sound_thread_wait(std::uint32_t ms) {
    if (options_.real_clock) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return;
    }
    std::unique_lock<std::mutex> guard(lock_);
    sound_round_running_ = false;
    sound_deadline_ = virtual_ms_ + ms;
    sound_waiting_ = true;
    sound_turn_.notify_all();
    sound_turn_.wait(guard, [this] { return !sound_waiting_; });
}

void HeadlessHost::sound_thread_starting() {
    if (options_.real_clock) return;
    std::lock_guard<std::mutex> guard(lock_);
    sound_round_running_ = true;
}

void HeadlessHost::sound_thread_ended() {
    std::lock_guard<std::mutex> guard(lock_);
    sound_waiting_ = false;
    sound_round_running_ = false;
    sound_turn_.notify_all();
}

void HeadlessHost::frame_thread_started() {
    if (options_.real_clock) return;
    std::lock_guard<std::mutex> guard(lock_);
    frame_thread_ = true;
    frame_thread_began_ = false;
    main_waiting_ = false;
    frame_turns_done_ = 0;
    main_passes_ = 0;
}

// The frame thread ends its turn and waits until the main thread has made its pass after it.
void HeadlessHost::frame_thread_turn() {
    std::unique_lock<std::mutex> guard(lock_);
    if (!frame_thread_) return;
    if (frame_thread_began_) ++frame_turns_done_;
    frame_thread_began_ = true;
    frame_turns_.notify_all();
    frame_turns_.wait(guard, [this] { return main_waiting_ && main_passes_ == frame_turns_done_; });
}

void HeadlessHost::frame_thread_ended() {
    std::lock_guard<std::mutex> guard(lock_);
    if (!frame_thread_) return;
    frame_thread_ = false;
    ++frame_turns_done_;
    frame_turns_.notify_all();
}

void HeadlessHost::main_thread_pause() {
    std::unique_lock<std::mutex> guard(lock_);
    if (!frame_thread_) {
        guard.unlock();
        sleep_ms(1);
        return;
    }
    main_passes_ = frame_turns_done_;
    main_waiting_ = true;
    frame_turns_.notify_all();
    frame_turns_.wait(guard, [this] { return !frame_thread_ || frame_turns_done_ > main_passes_; });
    main_waiting_ = false;
}

// Mixes every frame due by `ms` milliseconds of the clock, in pieces so that a long sleep
// needs no large buffer.
void HeadlessHost::mix_until(std::uint64_t ms) {
    std::lock_guard<std::mutex> guard(audio_lock_);
    const std::uint64_t due = ms * audio_rate / 1000;
    std::int16_t piece[2 * 1024];
    while (mixed_frames_ < due) {
        const std::size_t frames = static_cast<std::size_t>(std::min<std::uint64_t>(due - mixed_frames_, 1024));
        mixer_.mix(piece, frames);
        audio_out_.append(piece, frames);
        mixed_frames_ += frames;
    }
}

std::uint64_t HeadlessHost::mixed_frames() {
    std::lock_guard<std::mutex> guard(audio_lock_);
    return mixed_frames_;
}

bool HeadlessHost::finish_audio_out() {
    std::lock_guard<std::mutex> guard(audio_lock_);
    return audio_out_.finish();
}

bool HeadlessHost::create_window(std::string_view, int width, int height) {
    std::lock_guard<std::mutex> guard(lock_);
    window_width_ = width;
    window_height_ = height;
    return true;
}

void HeadlessHost::present(const FrameView& frame) {
    if (frame.pixels == nullptr || frame.width <= 0 || frame.height <= 0) return;
    std::lock_guard<std::mutex> guard(lock_);
    const std::size_t row = static_cast<std::size_t>(frame.width) * 4;
    last_frame_.resize(row * static_cast<std::size_t>(frame.height));
    for (int y = 0; y < frame.height; ++y) {
        std::memcpy(last_frame_.data() + row * static_cast<std::size_t>(y),
                    frame.pixels + static_cast<std::ptrdiff_t>(y) * frame.stride, row);
    }
    // A window shows no alpha: the captured frame is opaque, as the player sees it.
    for (std::size_t i = 3; i < last_frame_.size(); i += 4) last_frame_[i] = 0xFF;
    last_width_ = frame.width;
    last_height_ = frame.height;
}

bool HeadlessHost::poll_event(Event& event) {
    if (int signal = 0; take_termination_request(signal)) {
        event = Event{EventKind::terminate, signal};
        return true;
    }
    if (take_raise_request()) {
        event = Event{EventKind::raise_requested};
        return true;
    }
    std::lock_guard<std::mutex> guard(lock_);
    if (events_.empty() && ++idle_polls_ > stalled_poll_limit) release_input_while_stalled();
    if (events_.empty()) return false;
    event = events_.front();
    events_.pop_front();
    switch (event.kind) {
    case EventKind::key_down:
    case EventKind::mouse_down:
        keys_[static_cast<std::size_t>(event.code & 0xFF)] = 0x80;
        break;
    case EventKind::key_up:
    case EventKind::mouse_up:
        keys_[static_cast<std::size_t>(event.code & 0xFF)] = 0;
        break;
    case EventKind::mouse_move:
        mouse_.x = event.x;
        mouse_.y = event.y;
        mouse_.inside = event.x >= 0 && event.y >= 0 && event.x < window_width_ &&
                        event.y < window_height_;
        break;
    default:
        break;
    }
    return true;
}

// The engine keeps asking for events without finishing a frame: it waits for the player, as a
// paused game does while its window is inactive. Frames no longer pass, so the scripted input of
// the next frame that has some comes now; with none left the run stops instead of waiting forever.
void HeadlessHost::release_input_while_stalled() {
    idle_polls_ = 0;
    const auto& timed = options_.input.timed;
    std::vector<ScriptedInput> due;
    if (next_input_ < timed.size() || !scheduled_.empty()) {
        const std::uint64_t next_timed = next_input_ < timed.size() ? timed[next_input_].frame : UINT64_MAX;
        const std::uint64_t next_keyed = scheduled_.empty() ? UINT64_MAX : scheduled_.front().frame;
        queue_input_for(std::min(next_timed, next_keyed));
    } else if (state_keyed_.release_next(current_frame_, due)) {
        schedule(due);
        queue_input_for(current_frame_);
    } else if (!stall_reported_) {
        stall_reported_ = true;
        std::fprintf(stderr, "nerivo: the game waits for input and the scripted input is used up; stopping\n");
        events_.push_back(Event{EventKind::stop});
    }
}

// Adds the events of state-keyed lines that acted to those waiting for their frames.
void HeadlessHost::schedule(std::vector<ScriptedInput>& due) {
    for (const ScriptedInput& s : due) {
        const auto later = std::upper_bound(scheduled_.begin(), scheduled_.end(), s.frame,
                                            [](std::uint64_t f, const ScriptedInput& e) { return f < e.frame; });
        scheduled_.insert(later, s);
    }
    due.clear();
}

// Hands over the events due by `frame`, of both kinds of lines, in the order of their frames
// ("at" lines first within a frame).
void HeadlessHost::queue_input_for(std::uint64_t frame) {
    const auto& timed = options_.input.timed;
    for (;;) {
        const bool timed_due = next_input_ < timed.size() && timed[next_input_].frame <= frame;
        const bool keyed_due = !scheduled_.empty() && scheduled_.front().frame <= frame;
        if (!timed_due && !keyed_due) return;
        if (timed_due && (!keyed_due || timed[next_input_].frame <= scheduled_.front().frame)) {
            queue_event(timed[next_input_++]);
        } else {
            queue_event(scheduled_.front());
            scheduled_.pop_front();
        }
    }
}

void HeadlessHost::queue_event(const ScriptedInput& s) {
    const bool button = s.code >= 1 && s.code <= 6 && s.code != 3;
    switch (s.kind) {
    case ScriptedInput::Kind::move:
        events_.push_back(Event{EventKind::mouse_move, 0, s.x, s.y});
        break;
    case ScriptedInput::Kind::down:
        events_.push_back(Event{button ? EventKind::mouse_down : EventKind::key_down, s.code});
        break;
    case ScriptedInput::Kind::up:
        events_.push_back(Event{button ? EventKind::mouse_up : EventKind::key_up, s.code});
        break;
    case ScriptedInput::Kind::answer:
        answers_.push_back(s.code);
        break;
    case ScriptedInput::Kind::quit:
        events_.push_back(Event{EventKind::close_requested});
        break;
    case ScriptedInput::Kind::focus_out:
        events_.push_back(Event{EventKind::deactivated});
        break;
    case ScriptedInput::Kind::focus_in:
        events_.push_back(Event{EventKind::activated});
        break;
    case ScriptedInput::Kind::wheel:
        events_.push_back(Event{EventKind::mouse_wheel, s.code});
        break;
    case ScriptedInput::Kind::joystick:
        joysticks_[static_cast<std::size_t>(s.code)] = JoystickPosition{
            static_cast<std::uint32_t>(s.x), static_cast<std::uint32_t>(s.y), s.buttons};
        break;
    }
}

void HeadlessHost::frame_state(const FrameState& state) {
    std::lock_guard<std::mutex> guard(lock_);
    frame_state_ = state;
}

FrameState HeadlessHost::last_frame_state() {
    std::lock_guard<std::mutex> guard(lock_);
    return frame_state_;
}

void HeadlessHost::end_frame(std::uint64_t frame) {
    std::lock_guard<std::mutex> guard(lock_);
    if (options_.capture.count(frame) != 0 && last_width_ > 0) {
        char name[32];
        std::snprintf(name, sizeof name, "frame_%05llu.png", static_cast<unsigned long long>(frame));
        const std::string path = options_.out_folder + "/" + name;
        if (write_png(path, last_frame_.data(), last_width_, last_height_, last_width_ * 4)) {
            captured_.push_back(path);
        } else {
            std::fprintf(stderr, "nerivo: cannot write %s\n", path.c_str());
        }
    }
    current_frame_ = frame + 1;
    idle_polls_ = 0;
    // A host driven without the engine's reports (tests) sees a frame that changed nothing.
    FrameState state = frame_state_;
    if (state.frame != frame) state = FrameState{frame};
    std::vector<ScriptedInput> due;
    std::vector<std::string> notes;
    state_keyed_.frame_ended(state, due, notes);
    for (const std::string& note : notes) std::fprintf(stderr, "nerivo: %s\n", note.c_str());
    schedule(due);
    queue_input_for(current_frame_);
    if (options_.frames != 0 && frame >= options_.frames) events_.push_back(Event{EventKind::stop});
}

void HeadlessHost::keyboard_state(KeyboardState& state) {
    std::lock_guard<std::mutex> guard(lock_);
    state = keys_;
}

MouseState HeadlessHost::mouse() {
    std::lock_guard<std::mutex> guard(lock_);
    return mouse_;
}

void HeadlessHost::show_cursor(bool visible) {
    std::lock_guard<std::mutex> guard(lock_);
    cursor_visible_ = visible;
}

bool HeadlessHost::cursor_visible() {
    std::lock_guard<std::mutex> guard(lock_);
    return cursor_visible_;
}

int HeadlessHost::joystick_count() {
    std::lock_guard<std::mutex> guard(lock_);
    return joystick_count_;
}

bool HeadlessHost::read_joystick(int index, JoystickPosition& position) {
    std::lock_guard<std::mutex> guard(lock_);
    if (index < 0 || index >= joystick_count_) return false;
    position = joysticks_[static_cast<std::size_t>(index)];
    return true;
}

MessageBoxAnswer HeadlessHost::message_box(std::string_view title, std::string_view text,
                                           MessageBoxButtons buttons) {
    int answer = 0;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!answers_.empty()) {
            answer = answers_.front();
            answers_.pop_front();
        }
    }
    if (answer >= button_count(buttons)) answer = 0;
    std::fputs("nerivo: message box", stderr);
    if (!title.empty()) {
        std::fputs(" \"", stderr);
        print_utf8(title);
        std::fputs("\"", stderr);
    }
    std::fputs(":\n", stderr);
    print_utf8(text);
    std::fprintf(stderr, "\n(answered with button %d)\n", answer);
    return answer;
}

// The engine has printed the error on the terminal already; there is nothing more to show.
ErrorDialogResult HeadlessHost::error_dialog(std::string_view, std::string_view, EditButton) {
    std::lock_guard<std::mutex> guard(lock_);
    ++error_dialogs_;
    return ErrorDialogResult::closed;
}

int HeadlessHost::error_dialogs_shown() {
    std::lock_guard<std::mutex> guard(lock_);
    return error_dialogs_;
}

void HeadlessHost::print_error(std::string_view text, std::string_view english) {
    if (options_.print_errors) Host::print_error(text, english);
}

void HeadlessHost::trace(std::string_view line) {
    print_utf8(line);  // engine texts are Shift-JIS
    std::fputc('\n', stderr);
}

}  // namespace nv::host
