// The host with a real window, input and sound, on SDL2.
#pragma once

#include <cstdint>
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

// Opens SDL's video subsystem. Returns nullptr with a message when no display can be used.
std::unique_ptr<Host> create_sdl_host(std::string& error);

// One main window drawn through an SDL renderer, frames copied 1:1 into a streaming texture.
//
// SDL's window and renderer calls belong to the thread that started SDL (the main loop's). The
// frame step runs on the script thread in background script mode, so presenting and the window
// calls made from any other thread are recorded and carried out by the next poll_event.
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

    std::uint32_t audio_device_ = 0;  // SDL_AudioDeviceID; 0 while closed
    std::unique_ptr<Mixer> mixer_;
};

}  // namespace nv::host
