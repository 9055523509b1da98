// The host without a display: a virtual clock, scripted input, frames captured as PNG.
#pragma once

#include <array>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "host/headless/frame_capture.h"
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
    DesktopInfo desktop;                  // the primary monitor
    bool capture_last = false;            // also capture the last frame when the run ends
    std::vector<Monitor> more_monitors;   // monitors besides the primary one
    std::vector<DisplayMode> display_modes;  // of every monitor; empty: the desktop's mode only
    bool refuse_display_change = false;   // a display mode change is refused
    bool window_shapes = true;            // the desktop can cut windows to a shape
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

    std::vector<Monitor> monitors() override;
    std::vector<DisplayMode> display_modes(int monitor) override;

    // Windows live on a virtual desktop: framed windows have a border of frame_border pixels
    // and a caption of frame_caption, and a maximized window fills its monitor's work area.
    static constexpr int frame_border = 4;
    static constexpr int frame_caption = 24;
    bool create_window(int window, const WindowDescription& description) override;
    void destroy_window(int window) override;
    void show_window(int window, bool shown) override;
    void set_window_title(int window, std::string_view title) override;
    void set_window_style(int window, const WindowStyle& style) override;
    void set_window_client_size(int window, int width, int height) override;
    void set_window_size_limits(int window, int min_width, int min_height, int max_width,
                                int max_height) override;
    void set_window_position(int window, int x, int y) override;
    void centre_window(int window) override;
    WindowGeometry window_geometry(int window) override;
    void raise_window(int window) override;
    void set_window_z_order(int window, ZOrder order) override;
    void maximize_window(int window) override;
    void minimize_window(int window) override;
    void restore_window(int window) override;
    bool set_window_opacity(int window, int alpha) override;
    void flash_window(int window, int count, int interval_ms) override;
    bool set_window_shape(int window, const std::vector<ShapeRect>& rects) override;
    void set_drag_area(int window, std::shared_ptr<const DragArea> area) override;
    FullScreenResult enter_full_screen(int window, int monitor, int width, int height, int bit_depth,
                                       bool change_mode) override;
    void leave_full_screen(int window) override;
    void warp_mouse(int x, int y) override;
    void set_menu_band(int window, int height) override;
    void present_menu_band(int window, const FrameView& frame) override;
    void present(int window, const FrameView& frame, int x, int y) override;
    void present_overlay(int window, const FrameView& picture, int x, int y, int width, int height) override;
    void hide_overlay(int window) override;
    bool waits_for_decoding() const override { return !options_.real_clock; }
    bool poll_event(Event& event) override;
    void frame_state(const FrameState& state) override;
    void end_frame(std::uint64_t frame) override;
    // The state the engine reported for the last frame.
    FrameState last_frame_state();

    // What the engine asked of the windows, one line an operation ("create 1 ...", "show 0",
    // "full-screen 0 ...", "drag 0"...): what tests check in place of a window system.
    std::vector<std::string> window_log();
    // What window `window` shows now (its client area), and its menu band.
    WindowCanvas canvas(int window);
    WindowCanvas menu_band(int window);

    void keyboard_state(KeyboardState& state) override;
    MouseState mouse(int window) override;
    void show_cursor(bool visible) override;
    bool cursor_visible();
    // Cursor shapes and pictures go to the window log ("cursor-shape 3", "cursor-image 16x16
    // hot 2,3"); every picture can be a cursor.
    void set_cursor_shape(CursorShape shape) override;
    bool set_image_cursor(const FrameView& image, int hot_x, int hot_y) override;
    // A clipboard of the run's own, empty at the start.
    bool set_clipboard_text(std::string_view text) override;
    bool clipboard_text(std::string& text) override;
    // Joysticks mentioned by the scripted input exist from the start.
    int joystick_count() override;
    bool read_joystick(int index, JoystickPosition& position) override;

    MessageBoxAnswer message_box(std::string_view title, std::string_view text,
                                 MessageBoxButtons buttons) override;
    ErrorDialogResult error_dialog(std::string_view title, std::string_view text,
                                   EditButton edit) override;
    // How many error dialogs the engine asked for.
    int error_dialogs_shown();
    // Answered like message_box; the style goes to the window log ("message-box 3 default 1
    // icon 2": buttons, default button, mark, each as the order of its enumeration).
    MessageBoxAnswer script_message_box(std::string_view title, std::string_view text,
                                        const MessageBoxStyle& style) override;
    // Answered with the next "type" text of the scripted input (cut to the field's limit), else
    // the initial text; logged as "input-dialog".
    std::optional<std::string> input_dialog(const InputDialogRequest& request) override;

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
    const std::vector<std::string>& captured_files();
    // The run has ended: the last frame is captured when asked for.
    void finish_capture();

private:
    struct VirtualWindow {
        bool exists = false;
        WindowStyle style;
        std::string title;  // Shift-JIS
        int x = 0;          // outer top-left
        int y = 0;
        int client_width = 0;
        int client_height = 0;
        bool shown = false;
        bool minimized = false;
        bool maximized = false;
        bool full_screen = false;
        int band = 0;
        int restore_x = 0;  // the place to go back to from maximized or full screen
        int restore_y = 0;
        int restore_width = 0;
        int restore_height = 0;
        std::shared_ptr<const DragArea> drag_area;
    };

    void log(std::string line);  // with lock_ held
    VirtualWindow* window_at(int window);
    int frame_left(const VirtualWindow& w) const;
    int frame_top(const VirtualWindow& w) const;
    int monitor_of(const VirtualWindow& w) const;
    void set_client(int window, int width, int height);
    void remember_place(VirtualWindow& w);
    void maximize(int window, bool echo);
    void restore(int window, bool echo);
    void minimize(int window, bool echo);
    bool swallowed_by_drag_area(const Event& event);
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
    std::deque<std::string> typed_texts_;  // UTF-8
    std::string clipboard_;                // Shift-JIS
    bool clipboard_set_ = false;
    KeyboardState keys_{};
    MouseState mouse_{};
    bool cursor_visible_ = true;
    int joystick_count_ = 0;
    int error_dialogs_ = 0;
    std::array<JoystickPosition, 16> joysticks_{};
    std::array<VirtualWindow, window_slots> windows_{};
    std::array<WindowCanvas, window_slots> canvases_{};
    std::array<WindowCanvas, window_slots> bands_{};
    std::vector<std::string> window_log_;
    bool swallow_left_release_ = false;
    std::uint64_t drop_frame_ = 0;  // the frame of the last scripted drop
    FrameCapture capture_;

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
