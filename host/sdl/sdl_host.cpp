#include "host/sdl/sdl_host.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/dialogs/dialog_font.h"
#include "host/encoding.h"
#include "host/font_rasteriser.h"

namespace nv::host {

std::unique_ptr<Host> create_sdl_host(std::string& error) { return SdlHost::create(error); }

std::unique_ptr<SdlHost> SdlHost::create(std::string& error) {
    // Closing the window is the engine's decision (it may ask first): SDL must not turn it into
    // a quit of its own.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // A click that activates the window is also a click in the game, as players expect.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // SIGINT and SIGTERM are the engine's own (host/termination_signals.h): SDL would turn them
    // into a quit event that the engine cannot tell from a closed window.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = std::string("cannot open a display through SDL (") + SDL_GetError() + ")";
        return nullptr;
    }
    // Without a display SDL falls back to drivers that show nothing; a game running unseen is
    // no use, unless that driver was asked for by name.
    const std::string driver = SDL_GetCurrentVideoDriver();
    const char* requested = std::getenv("SDL_VIDEODRIVER");
    if ((driver == "offscreen" || driver == "dummy") &&
        (requested == nullptr || driver != requested)) {
        SDL_Quit();
        error = "no display found (neither DISPLAY nor WAYLAND_DISPLAY leads to one)";
        return nullptr;
    }
    // Keys are read as keys; text input would only open an input method window.
    SDL_StopTextInput();
    return std::unique_ptr<SdlHost>(new SdlHost());
}

SdlHost::SdlHost()
    : sdl_thread_(std::this_thread::get_id()), tracing_(std::getenv("NERIVO_TRACE") != nullptr) {}

SdlHost::~SdlHost() {
    close_sound_device();
    for (SDL_Joystick* joystick : joysticks_) {
        if (joystick != nullptr) SDL_JoystickClose(joystick);
    }
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    SDL_Quit();
}

std::uint32_t SdlHost::now_ms() { return static_cast<std::uint32_t>(SDL_GetTicks64()); }

void SdlHost::sleep_ms(std::uint32_t ms) { SDL_Delay(ms); }

DesktopInfo SdlHost::desktop() {
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return {};
    DesktopInfo info;
    info.width = mode.w;
    info.height = mode.h;
    // 24-bit colour kept in 4-byte pixels is what the engine knows as a 32-bit desktop.
    info.bit_depth = SDL_BYTESPERPIXEL(mode.format) == 4 ? 32 : static_cast<int>(SDL_BITSPERPIXEL(mode.format));
    info.refresh = mode.refresh_rate;  // 0 when unknown
    return info;
}

bool SdlHost::create_window(std::string_view title, int width, int height) {
    if (width <= 0 || height <= 0) {
        std::fprintf(stderr, "nerivo: cannot create a window of %d x %d pixels\n", width, height);
        return false;
    }
    const std::string utf8_title = sjis_to_utf8(title);
    if (window_ != nullptr) {
        SDL_SetWindowTitle(window_, utf8_title.c_str());
        SDL_SetWindowSize(window_, width, height);
        return true;
    }
    window_ = SDL_CreateWindow(utf8_title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               width, height, SDL_WINDOW_HIDDEN);
    if (window_ == nullptr) {
        std::fprintf(stderr, "nerivo: cannot create the window: %s\n", SDL_GetError());
        return false;
    }
    // No vsync: the engine paces its frames itself.
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (renderer_ == nullptr) {
        std::fprintf(stderr, "nerivo: cannot draw into the window: %s\n", SDL_GetError());
        SDL_DestroyWindow(window_);
        window_ = nullptr;
        return false;
    }
    if (tracing_) {
        SDL_RendererInfo info;
        if (SDL_GetRendererInfo(renderer_, &info) == 0) {
            trace(std::string("sdl: window ") + std::to_string(width) + "x" +
                  std::to_string(height) + ", renderer " + info.name);
        }
    }
    return true;
}

void SdlHost::show_window() {
    if (!on_sdl_thread()) {
        std::lock_guard<std::mutex> guard(deferred_lock_);
        deferred_.show = true;
        return;
    }
    if (window_ != nullptr) SDL_ShowWindow(window_);
}

void SdlHost::set_window_title(std::string_view title) {
    std::string utf8_title = sjis_to_utf8(title);
    if (!on_sdl_thread()) {
        std::lock_guard<std::mutex> guard(deferred_lock_);
        deferred_.title = std::move(utf8_title);
        return;
    }
    apply_title(utf8_title);
}

void SdlHost::apply_title(const std::string& utf8_title) {
    if (window_ != nullptr) SDL_SetWindowTitle(window_, utf8_title.c_str());
}

void SdlHost::raise_window() {
    if (!on_sdl_thread()) {
        std::lock_guard<std::mutex> guard(deferred_lock_);
        deferred_.raise = true;
        return;
    }
    apply_raise();
}

void SdlHost::apply_raise() {
    if (window_ == nullptr) return;
    if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) != 0) SDL_RestoreWindow(window_);
    SDL_RaiseWindow(window_);
}

void SdlHost::set_window_resizable(bool resizable) {
    if (!on_sdl_thread()) {
        std::lock_guard<std::mutex> guard(deferred_lock_);
        deferred_.resizable = resizable;
        return;
    }
    if (window_ != nullptr) SDL_SetWindowResizable(window_, resizable ? SDL_TRUE : SDL_FALSE);
}

void SdlHost::show_cursor(bool visible) {
    if (!on_sdl_thread()) {
        std::lock_guard<std::mutex> guard(deferred_lock_);
        deferred_.cursor_visible = visible;
        return;
    }
    SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

void SdlHost::present(const FrameView& frame) {
    if (frame.pixels == nullptr || frame.width <= 0 || frame.height <= 0 ||
        frame.stride < frame.width * 4) {
        return;
    }
    if (on_sdl_thread()) {
        draw_frame(frame);
        return;
    }
    // Only the newest frame matters: an older one waiting is replaced.
    const std::size_t row = static_cast<std::size_t>(frame.width) * 4;
    std::lock_guard<std::mutex> guard(deferred_lock_);
    deferred_.frame.resize(row * static_cast<std::size_t>(frame.height));
    for (int y = 0; y < frame.height; ++y) {
        std::memcpy(deferred_.frame.data() + row * static_cast<std::size_t>(y),
                    frame.pixels + static_cast<std::ptrdiff_t>(y) * frame.stride, row);
    }
    deferred_.frame_width = frame.width;
    deferred_.frame_height = frame.height;
    deferred_.has_frame = true;
}

void SdlHost::draw_frame(const FrameView& frame) {
    if (renderer_ == nullptr) return;
    if (texture_ == nullptr || texture_width_ != frame.width || texture_height_ != frame.height) {
        if (texture_ != nullptr) SDL_DestroyTexture(texture_);
        texture_width_ = texture_height_ = 0;
        presented_ = false;
        // ARGB8888 is B, G, R, A in memory on little-endian machines: the frame's own layout.
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                     SDL_TEXTUREACCESS_STREAMING, frame.width, frame.height);
        if (texture_ == nullptr) {
            std::fprintf(stderr, "nerivo: cannot present a frame of %d x %d pixels: %s\n",
                         frame.width, frame.height, SDL_GetError());
            return;
        }
        // The alpha bytes of a frame mean nothing on screen: copy, never blend.
        SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
        texture_width_ = frame.width;
        texture_height_ = frame.height;
    }
    if (SDL_UpdateTexture(texture_, nullptr, frame.pixels, frame.stride) != 0) return;
    presented_ = true;
    render_texture();
    SDL_RenderPresent(renderer_);
}

void SdlHost::render_texture() {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    // 1:1 at the top-left corner; all scaling is done by the engine before presenting.
    const SDL_Rect target{0, 0, texture_width_, texture_height_};
    SDL_RenderCopy(renderer_, texture_, nullptr, &target);
}

bool SdlHost::read_back_frame(std::vector<std::uint8_t>& bgra, int& width, int& height) {
    if (!on_sdl_thread() || !presented_) return false;
    render_texture();
    width = texture_width_;
    height = texture_height_;
    bgra.assign(static_cast<std::size_t>(width) * 4 * static_cast<std::size_t>(height), 0);
    const SDL_Rect area{0, 0, width, height};
    return SDL_RenderReadPixels(renderer_, &area, SDL_PIXELFORMAT_ARGB8888, bgra.data(),
                                width * 4) == 0;
}

std::uint32_t SdlHost::window_id() const {
    return window_ != nullptr ? SDL_GetWindowID(window_) : 0;
}

void SdlHost::run_deferred_work() {
    run_dialog_requests();
    DeferredWork work;
    {
        std::lock_guard<std::mutex> guard(deferred_lock_);
        std::swap(work, deferred_);
    }
    if (work.title) apply_title(*work.title);
    if (work.resizable) set_window_resizable(*work.resizable);
    if (work.show) show_window();
    if (work.raise) apply_raise();
    if (work.cursor_visible) show_cursor(*work.cursor_visible);
    if (work.has_frame) {
        draw_frame(FrameView{work.frame.data(), work.frame_width, work.frame_height,
                             work.frame_width * 4});
        // Hand the buffer back so the next frame from the other thread reuses its memory.
        std::lock_guard<std::mutex> guard(deferred_lock_);
        if (!deferred_.has_frame) deferred_.frame.swap(work.frame);
    }
}

void SdlHost::trace(std::string_view line) {
    if (!tracing_) return;
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
}

}  // namespace nv::host
