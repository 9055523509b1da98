// The host with real windows, input and sound, on SDL2.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/headless/frame_capture.h"
#include "host/headless/input_recorder.h"
#include "host/host.h"
#include "host/mixer/mixer.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct _SDL_Joystick;
union SDL_Event;

namespace nv::host {

class Dialog;
class GlPresenter;
class DialogFont;
class FontRasteriser;
class SdlDialogWindow;

// Opens SDL's video subsystem. Returns nullptr with a message when no display can be used.
std::unique_ptr<Host> create_sdl_host(std::string& error);

// The game's windows drawn through SDL renderers, each frame copied 1:1 into a streaming
// texture at the place the engine gives it.
//
// SDL's window and renderer calls belong to the thread that started SDL (the main loop's). The
// frame step runs on the script thread in background script mode: frames presented there are
// kept and drawn by the next poll_event, other window calls made there are carried out by the
// SDL thread at its next poll_event or main_thread_pause (those with a result wait for it), and
// dialogs asked for there wait the same way.
//
// Dialogs are the engine's own (host/dialogs), drawn with the system's Japanese fonts: SDL's
// message box draws through X core fonts, which turn Japanese into unreadable marks.
class SdlHost final : public Host {
public:
    // Starts SDL; nullptr with a message when it cannot (no display).
    static std::unique_ptr<SdlHost> create(std::string& error);
    ~SdlHost() override;

    const char* name() const override { return "sdl"; }
    std::uint32_t now_ms() override;
    void sleep_ms(std::uint32_t ms) override;
    DesktopInfo desktop() override;
    std::vector<Monitor> monitors() override;
    std::vector<AudioDevice> audio_devices(bool capture) override;
    std::vector<DisplayMode> display_modes(int monitor) override;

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
    GpuStart start_gpu_presentation(GpuFilter filter, GpuStartInfo& info) override;
    GpuPresent present_gpu_frame(const GpuFrame& frame) override;
    void release_gpu_presentation() override;

    bool poll_event(Event& event) override;
    void end_frame(std::uint64_t frame) override;
    void frame_state(const FrameState& state) override { recorder_.frame_state(state); }

    void keyboard_state(KeyboardState& state) override;
    MouseState mouse(int window) override;
    void show_cursor(bool visible) override;
    int joystick_count() override;
    bool read_joystick(int index, JoystickPosition& position) override;

    MessageBoxAnswer message_box(std::string_view title, std::string_view text,
                                 MessageBoxButtons buttons) override;
    MessageBoxAnswer script_message_box(std::string_view title, std::string_view text,
                                        const MessageBoxStyle& style) override;
    std::optional<std::string> input_dialog(const InputDialogRequest& request) override;
    bool set_clipboard_text(std::string_view text) override;
    bool clipboard_text(std::string& text) override;
    void set_cursor_shape(CursorShape shape) override;
    bool set_image_cursor(const FrameView& image, int hot_x, int hot_y) override;
    ErrorDialogResult error_dialog(std::string_view title, std::string_view text,
                                   EditButton edit) override;
    void main_thread_pause() override;

    void trace(std::string_view line) override;

    // An SDL audio device (16-bit stereo at the rate the device prefers) playing the mixer.
    Mixer* mixer() override { return mixer_.get(); }
    bool open_sound_device() override;
    void close_sound_device() override;

    // `--record FILE`: the player's input from now on goes to FILE as headless input lines.
    bool record_input(const std::string& path, std::string& error);
    // `--capture`: the frames shown in the windows at those frames are written as PNG.
    void capture_frames(CaptureOptions options);
    // The run has ended: the recording is closed and the last frame captured when asked for.
    void finish_run();
    const std::vector<std::string>& captured_files() const { return capture_.files(); }

    // The last frame presented in a window as the renderer draws it at its place, read back
    // from the renderer's target: tightly packed BGRA rows. False when nothing was presented or
    // reading failed. Call it on the thread that started SDL.
    bool read_back_frame(std::vector<std::uint8_t>& bgra, int& width, int& height, int window = 0);

    // Tests: the next GPU starts fail as on a machine without usable OpenGL; GPU frames fail to
    // draw; the back buffer of each GPU frame is kept for gpu_back_buffer (read on the SDL thread).
    void refuse_gpu_start_for_test(bool refuse) { refuse_gpu_start_ = refuse; }
    void fail_gpu_frames_for_test(bool fail) { fail_gpu_frames_ = fail; }
    void keep_gpu_back_buffer_for_test(bool keep);
    bool gpu_back_buffer(std::vector<std::uint8_t>& bgra, int& width, int& height) const;
    bool gpu_presenting() const { return gl_ != nullptr; }

    // Whether a press of the left button at client pixel (x, y) of a window moves the window
    // (its drag area); SDL's hit test asks this, on the SDL thread.
    bool in_drag_area(int window, int x, int y);

    // SDL's id of a window (0 while it does not exist), for events addressed to it.
    std::uint32_t window_id(int window = 0) const;

    // Called on every pass of a dialog's modal loop, after the dialog was drawn: tests look at
    // the window and answer it from here.
    void set_dialog_observer(std::function<void(SdlDialogWindow&)> observer);

private:
    SdlHost();

    // One window of the game as SDL has it.
    struct HostWindow {
        SDL_Window* window = nullptr;
        SDL_Renderer* renderer = nullptr;
        SDL_Texture* texture = nullptr;       // the last frame
        int texture_width = 0;
        int texture_height = 0;
        int frame_x = 0;                      // where the frame goes in the client area
        int frame_y = 0;
        bool presented = false;               // the texture holds a frame
        SDL_Texture* overlay_texture = nullptr;  // a movie picture over the frame
        int overlay_width = 0;
        int overlay_height = 0;
        int overlay_x = 0;                    // where it goes in the client area
        int overlay_y = 0;
        int overlay_target_width = 0;
        int overlay_target_height = 0;
        bool overlay_shown = false;
        SDL_Texture* band_texture = nullptr;  // the menu band's picture
        int band_width = 0;
        int band_height = 0;
        int band = 0;                         // rows above the client area for the menu bar
        int client_width = 0;                 // the client area the engine asked for
        int client_height = 0;
        WindowDescription description;                      // as created (the menu-bar window is made late)
        bool shaped = false;
        bool full_screen = false;
        // Echoes of the engine's own requests, recognised when their events arrive.
        std::deque<std::pair<int, int>> asked_sizes;
        int asked_state = 0;                  // 1 maximized, 2 minimized, 3 restored
        std::shared_ptr<const DragArea> drag_area;  // read by the hit test; guarded by drag_lock_
    };

    // Window work asked for on another thread: frames wait here for the SDL thread.
    struct PendingFrame {
        std::vector<std::uint8_t> pixels;  // tightly packed BGRA
        int width = 0;
        int height = 0;
        int x = 0;
        int y = 0;
        bool waiting = false;
    };

    bool on_sdl_thread() const { return std::this_thread::get_id() == sdl_thread_; }
    // Runs `work` on the SDL thread: at once there, else at the SDL thread's next poll_event or
    // main_thread_pause, waiting until it has run (on_sdl) or not (on_sdl_later, for work
    // without a result). Work runs in the order it was asked for.
    void on_sdl(const std::function<void()>& work);
    void on_sdl_later(std::function<void()> work);
    void run_requests();
    void draw_pending_frames();

    HostWindow* window_at(int window);
    int window_number(std::uint32_t sdl_window_id) const;
    bool make_sdl_window(int window);  // creates the SDL window of a description made earlier
    bool make_renderer(HostWindow& w);
    void release(HostWindow& w);
    void resize_canvas(int window, int width, int height);
    void apply_client_size(int window, int width, int height);
    void draw_frame(int window, const FrameView& frame, int x, int y);
    void render(HostWindow& w);
    // Shows the window's last picture again (uncovered, the band changed).
    void show_again(HostWindow& w);
    // Frees the GPU presenter (before its window goes, or when the engine releases it).
    void drop_gl_presenter();
    bool translate(const SDL_Event& sdl_event, Event& event);
    bool translate_window_event(const SDL_Event& sdl_event, Event& event);
    bool is_echo_size(HostWindow& w, int width, int height);

    // The face dialogs are drawn with, opened on first use; nullptr when the system has none.
    DialogFont* dialog_font();
    // Builds a dialog with the dialog font and runs it modally on the SDL thread, whichever
    // thread asks. Its answer; none when it could not be shown or was closed without one.
    std::optional<int> show_dialog(const std::function<Dialog(DialogFont&)>& make);
    std::optional<int> run_modal(Dialog& dialog, DialogFont& font);
    // Keeps an event that is not the dialog's for the main loop, or acts on it at once.
    void hold_while_modal(const SDL_Event& event, std::vector<SDL_Event>& held);

    std::thread::id sdl_thread_;
    bool tracing_ = false;
    std::array<HostWindow, window_slots> windows_{};
    std::array<std::pair<SdlHost*, int>, window_slots> hit_test_data_{};
    std::mutex drag_lock_;
    std::vector<std::string> dropping_;  // paths of a drop that has not completed yet
    int dropping_window_ = 0;
    bool dropping_open_ = false;

    std::vector<_SDL_Joystick*> joysticks_;  // opened on the first count, closed with the host

    std::mutex deferred_lock_;
    std::array<PendingFrame, window_slots> pending_frames_{};
    std::optional<bool> pending_cursor_;
    // The cursor made last (a system shape or a picture), freed when the next one replaces it.
    void* cursor_ = nullptr;  // SDL_Cursor*

    // Work asked for on other threads, waiting for the SDL thread; guarded by deferred_lock_.
    struct Request {
        std::function<void()> run;
        bool done = false;
    };
    std::deque<std::shared_ptr<Request>> requests_;
    std::condition_variable request_done_;

    std::unique_ptr<FontRasteriser> dialog_fonts_;
    std::unique_ptr<DialogFont> dialog_font_;
    bool dialog_font_tried_ = false;
    std::function<void(SdlDialogWindow&)> dialog_observer_;

    InputRecordingFile recorder_;
    std::mutex capture_lock_;  // frames come from the frame thread in background script mode
    FrameCapture capture_{CaptureOptions{}};
    std::array<WindowCanvas, window_slots> canvases_{};

    std::unique_ptr<GlPresenter> gl_;  // window 0 drawn through OpenGL, while started
    bool refuse_gpu_start_ = false;
    bool fail_gpu_frames_ = false;
    bool keep_gpu_back_buffer_ = false;

    std::uint32_t audio_device_ = 0;  // SDL_AudioDeviceID; 0 while closed
    std::unique_ptr<Mixer> mixer_;
};

}  // namespace nv::host
