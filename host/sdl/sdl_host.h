// The host with a real window, input and sound, on SDL2.
#pragma once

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

#include "host/host.h"
#include "host/mixer/mixer.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct _SDL_Joystick;
union SDL_Event;

namespace nv::host {

class Dialog;
class DialogFont;
class FontRasteriser;
class SdlDialogWindow;

// Opens SDL's video subsystem. Returns nullptr with a message when no display can be used.
std::unique_ptr<Host> create_sdl_host(std::string& error);

// One main window drawn through an SDL renderer, frames copied 1:1 into a streaming texture.
//
// SDL's window and renderer calls belong to the thread that started SDL (the main loop's). The
// frame step runs on the script thread in background script mode, so presenting and the window
// calls made from any other thread are recorded and carried out by the next poll_event. Dialogs
// asked for on another thread wait until the SDL thread has shown them, at its next poll_event
// or main_thread_pause.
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

    bool create_window(std::string_view title, int width, int height) override;
    void show_window() override;
    void set_window_title(std::string_view title) override;
    void raise_window() override;
    void set_window_resizable(bool resizable) override;
    void present(const FrameView& frame) override;

    bool poll_event(Event& event) override;

    void keyboard_state(KeyboardState& state) override;
    MouseState mouse() override;
    void show_cursor(bool visible) override;
    int joystick_count() override;
    bool read_joystick(int index, JoystickPosition& position) override;

    MessageBoxAnswer message_box(std::string_view title, std::string_view text,
                                 MessageBoxButtons buttons) override;
    ErrorDialogResult error_dialog(std::string_view title, std::string_view text,
                                   EditButton edit) override;
    void main_thread_pause() override;

    void trace(std::string_view line) override;

    // An SDL audio device (16-bit stereo at the rate the device prefers) playing the mixer.
    Mixer* mixer() override { return mixer_.get(); }
    bool open_sound_device() override;
    void close_sound_device() override;

    // The last presented frame as the renderer draws it, read back from the renderer's target:
    // tightly packed BGRA rows. False when nothing was presented or reading failed. Call it on
    // the thread that started SDL.
    bool read_back_frame(std::vector<std::uint8_t>& bgra, int& width, int& height);

    // SDL's id of the main window (0 before it exists), for events addressed to it.
    std::uint32_t window_id() const;

    // Called on every pass of a dialog's modal loop, after the dialog was drawn: tests look at
    // the window and answer it from here.
    void set_dialog_observer(std::function<void(SdlDialogWindow&)> observer);

private:
    SdlHost();

    // Window work asked for on another thread, waiting for the SDL thread.
    struct DeferredWork {
        std::vector<std::uint8_t> frame;  // tightly packed BGRA
        int frame_width = 0;
        int frame_height = 0;
        bool has_frame = false;
        bool show = false;
        bool raise = false;
        std::optional<std::string> title;  // UTF-8
        std::optional<bool> resizable;
        std::optional<bool> cursor_visible;
    };

    bool on_sdl_thread() const { return std::this_thread::get_id() == sdl_thread_; }
    void run_deferred_work();
    void draw_frame(const FrameView& frame);
    void render_texture();
    void apply_title(const std::string& utf8_title);
    void apply_raise();
    bool translate(const SDL_Event& sdl_event, Event& event);

    // The face dialogs are drawn with, opened on first use; nullptr when the system has none.
    DialogFont* dialog_font();
    // Builds a dialog with the dialog font and runs it modally on the SDL thread, whichever
    // thread asks. Its answer; none when it could not be shown or was closed without one.
    std::optional<int> show_dialog(const std::function<Dialog(DialogFont&)>& make);
    std::optional<int> run_modal(Dialog& dialog, DialogFont& font);
    // Keeps an event that is not the dialog's for the main loop, or acts on it at once.
    void hold_while_modal(const SDL_Event& event, std::vector<SDL_Event>& held);
    void run_dialog_requests();

    std::thread::id sdl_thread_;
    bool tracing_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int texture_width_ = 0;
    int texture_height_ = 0;
    bool presented_ = false;  // the texture holds a frame

    std::vector<_SDL_Joystick*> joysticks_;  // opened on the first count, closed with the host

    std::mutex deferred_lock_;
    DeferredWork deferred_;

    // Dialogs asked for on other threads, waiting for the SDL thread; guarded by deferred_lock_.
    struct DialogRequest {
        const std::function<void()>* run = nullptr;
        bool done = false;
    };
    std::deque<DialogRequest*> dialog_requests_;
    std::condition_variable dialog_done_;

    std::unique_ptr<FontRasteriser> dialog_fonts_;
    std::unique_ptr<DialogFont> dialog_font_;
    bool dialog_font_tried_ = false;
    std::function<void(SdlDialogWindow&)> dialog_observer_;

    std::uint32_t audio_device_ = 0;  // SDL_AudioDeviceID; 0 while closed
    std::unique_ptr<Mixer> mixer_;
};

}  // namespace nv::host
