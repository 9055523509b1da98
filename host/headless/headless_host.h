// The host without a display: a virtual clock, scripted input, frames captured as PNG.
#pragma once

#include <array>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "host/headless/input_script.h"
#include "host/headless/state_keyed_input.h"
#include "host/headless/wav_writer.h"
#include "host/host.h"
#include "host/mixer/mixer.h"

namespace nv::host {

struct HeadlessOptions {
    std::uint64_t frames = 0;             // stop after this many frames; 0: run until the game ends
    std::set<std::uint64_t> capture;      // frames whose presented image is written
    std::string out_folder = ".";         // where captured frames go
    InputScript input;                    // scripted input
    bool real_clock = false;              // use the wall clock instead of the virtual one
    std::string audio_out;                // when set, the mixed sound is written here as WAV
    DesktopInfo desktop;
    bool print_errors = true;             // false: a tool that prints the reports itself
};

class HeadlessHost final : public Host {
public:
    static constexpr int audio_rate = 44100;

    explicit HeadlessHost(HeadlessOptions options);
    ~HeadlessHost() override;

    const char* name() const override { return "headless"; }
    // No window: runs of one game side by side each run (parallel tests).
    bool has_window_to_raise() const override { return false; }
    std::uint32_t now_ms() override;
    void sleep_ms(std::uint32_t ms) override;
    DesktopInfo desktop() override { return options_.desktop; }

    bool create_window(std::string_view title, int width, int height) override;
    void present(const FrameView& frame) override;
    bool poll_event(Event& event) override;
    void frame_state(const FrameState& state) override;
    void end_frame(std::uint64_t frame) override;
    // The state the engine reported for the last frame.
    FrameState last_frame_state();

    void keyboard_state(KeyboardState& state) override;
    MouseState mouse() override;
    void show_cursor(bool visible) override;
    bool cursor_visible();
    // Joysticks mentioned by the scripted input exist from the start.
    int joystick_count() override;
    bool read_joystick(int index, JoystickPosition& position) override;

    MessageBoxAnswer message_box(std::string_view title, std::string_view text,
                                 MessageBoxButtons buttons) override;
    ErrorDialogResult error_dialog(std::string_view title, std::string_view text,
                                   EditButton edit) override;
    // How many error dialogs the engine asked for.
    int error_dialogs_shown();

    void trace(std::string_view line) override;
    void print_error(std::string_view text, std::string_view english) override;

    // A null sound device: the mix advances with the clock, each millisecond slept mixing a
    // millisecond of samples, and goes to the --audio-out file when one was given.
    Mixer* mixer() override { return &mixer_; }
    // On the virtual clock the sound thread's rounds fall at exact virtual times: a sleep that
    // reaches the end of the thread's pause stops there, mixes up to it, and lets the round run
    // before the clock moves on.
    void sound_thread_wait(std::uint32_t ms) override;
    void sound_thread_starting() override;
    void sound_thread_ended() override;
    void frame_thread_started() override;
    void frame_thread_turn() override;
    void frame_thread_ended() override;
    void main_thread_pause() override;
    // Why the --audio-out file could not be created; empty when it was (or none was asked for).
    const std::string& audio_out_error() const { return audio_out_error_; }
    // Completes the --audio-out file; false when writing it failed.
    bool finish_audio_out();
    std::uint64_t mixed_frames();

    // Files written for --capture, in order.
    const std::vector<std::string>& captured_files() const { return captured_; }

private:
    void queue_input_for(std::uint64_t frame);
    void queue_event(const ScriptedInput& s);
    void schedule(std::vector<ScriptedInput>& due);
    void release_input_while_stalled();
    void mix_until(std::uint64_t ms);
    std::uint32_t real_ms();

    HeadlessOptions options_;
    std::mutex lock_;  // the frame step may run on a script thread while the main loop polls
    std::uint64_t virtual_ms_ = 0;
    std::uint64_t current_frame_ = 1;  // the frame whose step runs next
    std::size_t next_input_ = 0;           // the next of the "at" events
    StateKeyedInputPlayer state_keyed_;    // plays the "on" and "after" lines
    std::deque<ScriptedInput> scheduled_;  // their events, sorted by frame
    FrameState frame_state_;               // as the engine reported the last frame
    // Polls that found no event since the last frame ended; a game waiting without frames (a
    // paused game) polls every 10 ms, so this many polls are about a second of waiting.
    static constexpr int stalled_poll_limit = 100;
    int idle_polls_ = 0;
    bool stall_reported_ = false;
    std::deque<Event> events_;
    std::deque<int> answers_;
    KeyboardState keys_{};
    MouseState mouse_{};
    bool cursor_visible_ = true;
    int joystick_count_ = 0;
    int error_dialogs_ = 0;
    std::array<JoystickPosition, 16> joysticks_{};
    int window_width_ = 0;
    int window_height_ = 0;
    std::vector<std::uint8_t> last_frame_;  // tightly packed BGRA of the last presented frame
    int last_width_ = 0;
    int last_height_ = 0;
    std::vector<std::string> captured_;

    Mixer mixer_{audio_rate};
    std::mutex audio_lock_;  // several threads sleep; the mix advances in one order
    // The sound thread's place on the virtual clock, guarded by lock_.
    std::condition_variable sound_turn_;
    bool sound_waiting_ = false;     // paused until sound_deadline_
    bool sound_round_running_ = false;
    std::uint64_t sound_deadline_ = 0;
    std::uint64_t mixed_frames_ = 0;
    // Turns of the background frame thread and the main thread, guarded by lock_.
    std::condition_variable frame_turns_;
    bool frame_thread_ = false;        // a frame thread runs on the virtual clock
    bool frame_thread_began_ = false;  // it has taken its first turn
    bool main_waiting_ = false;        // the main thread has finished its pass and waits
    std::uint64_t frame_turns_done_ = 0;
    std::uint64_t main_passes_ = 0;    // frame turns the main thread has made its pass after
    std::uint32_t real_start_ms_ = 0;
    WavWriter audio_out_;
    std::string audio_out_error_;
};

}  // namespace nv::host
