/*
 * Implements the SDL2 host: it starts SDL, answers display queries, and shows frames, movie
 * overlays and the menu band in the game's windows. SDL calls must stay on the thread that started
 * SDL, so work from other threads is queued. on_sdl queues a request and blocks until run_requests
 * has run it, on_sdl_later queues without waiting, and present keeps only each window's newest
 * frame in pending_frames_ for draw_pending_frames. render composes each window through its SDL
 * renderer, except the main window, which goes through the GlPresenter once GPU presentation has
 * started. While capture is active, frames are also placed on canvases under capture_lock_, and
 * end_frame and finish_run hand those canvases to FrameCapture.
 */
#include "host/sdl/sdl_host.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/dialogs/dialog_font.h"
#include "host/encoding.h"
#include "host/font_rasteriser.h"
#include "host/sdl/gl_presenter.h"

namespace nv::host {

// Reaches the SDL host through the Host interface; error is filled only on the paths that return
// nullptr.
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
    // Full screen stays when the player switches to another program, as a game window does
    // on the desktop it was made for; the display mode is restored when the engine leaves it.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // Only the video and event subsystems are started here; sound is opened later by
    // open_sound_device.
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = std::string("cannot open a display through SDL (") + SDL_GetError() + ")";
        return nullptr;
    }
    // Without a display SDL falls back to drivers that show nothing; a game running unseen is
    // no use, unless that driver was asked for by name.
    const std::string driver = SDL_GetCurrentVideoDriver();
    // When SDL_VIDEODRIVER names exactly the driver in use, an offscreen or dummy driver is
    // accepted. For example, SDL_VIDEODRIVER=offscreen keeps running, while an unset variable with
    // a fallback to dummy fails.
    const char* requested = std::getenv("SDL_VIDEODRIVER");
    if ((driver == "offscreen" || driver == "dummy") &&
        (requested == nullptr || driver != requested)) {
        // SDL_Init succeeded and no host exists yet whose destructor could undo it, so SDL is shut
        // down here before the failure is reported.
        SDL_Quit();
        error = "no display found (neither DISPLAY nor WAYLAND_DISPLAY leads to one)";
        return nullptr;
    }
    // Keys are read as keys; text input would only open an input method window.
    SDL_StopTextInput();
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
    // The constructor is private, so every SdlHost comes from create, after the checks above.
    return std::unique_ptr<SdlHost>(new SdlHost());
}

SdlHost::SdlHost()
    : sdl_thread_(std::this_thread::get_id()), tracing_(std::getenv("NERIVO_TRACE") != nullptr) {
    // Each slot gets a (host, slot) pair stored inside the host, so its address stays valid as
    // long as the host does and can serve as per-window data for the hit test.
    for (int w = 0; w < window_slots; ++w) hit_test_data_[static_cast<std::size_t>(w)] = {this, w};
}

SdlHost::~SdlHost() {
    // The order matters: the recording is closed and the last frame captured first, then sound and
    // joysticks go, then the GL presenter before the windows it draws into, and SDL_Quit comes
    // last.
    finish_run();
    close_sound_device();
    for (SDL_Joystick* joystick : joysticks_) {
        if (joystick != nullptr) SDL_JoystickClose(joystick);
    }
    drop_gl_presenter();
    for (HostWindow& w : windows_) release(w);
    if (cursor_ != nullptr) SDL_FreeCursor(static_cast<SDL_Cursor*>(cursor_));
    SDL_Quit();
}

// The 64-bit tick count is truncated to 32 bits, so it wraps after about 49.7 days; compare
// differences of readings, not raw values.
std::uint32_t SdlHost::now_ms() { return static_cast<std::uint32_t>(SDL_GetTicks64()); }

void SdlHost::sleep_ms(std::uint32_t ms) { SDL_Delay(ms); }

namespace {

// 24-bit colour kept in 4-byte pixels is what the engine knows as a 32-bit desktop.
int bit_depth_of(Uint32 format) {
    // For example, XRGB8888 (24 bits in 4 bytes) reports 32, while a 2-byte 16-bit format reports
    // 16.
    return SDL_BYTESPERPIXEL(format) == 4 ? 32 : static_cast<int>(SDL_BITSPERPIXEL(format));
}

}  // namespace

DesktopInfo SdlHost::desktop() {
    SDL_DisplayMode mode;
    // Only display 0 is asked; if SDL cannot read its mode, a default DesktopInfo comes back.
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return {};
    DesktopInfo info;
    info.width = mode.w;
    info.height = mode.h;
    info.bit_depth = bit_depth_of(mode.format);
    info.refresh = mode.refresh_rate;  // 0 when unknown
    return info;
}

std::vector<Monitor> SdlHost::monitors() {
    std::vector<Monitor> all;
    // Capped at 16 displays; a negative count (SDL's error) makes the loop run zero times.
    const int count = std::min(SDL_GetNumVideoDisplays(), 16);
    for (int d = 0; d < count; ++d) {
        SDL_Rect bounds, usable;
        if (SDL_GetDisplayBounds(d, &bounds) != 0) continue;
        // With no usable work area, the whole display bounds stand in for it.
        if (SDL_GetDisplayUsableBounds(d, &usable) != 0) usable = bounds;
        Monitor m;
        m.x = bounds.x;
        m.y = bounds.y;
        m.width = bounds.w;
        m.height = bounds.h;
        m.work_x = usable.x;
        m.work_y = usable.y;
        m.work_width = usable.w;
        m.work_height = usable.h;
        SDL_DisplayMode mode;
        // If the mode cannot be read, bit_depth and refresh keep Monitor's defaults.
        if (SDL_GetDesktopDisplayMode(d, &mode) == 0) {
            m.bit_depth = bit_depth_of(mode.format);
            m.refresh = mode.refresh_rate;
        }
        if (const char* name = SDL_GetDisplayName(d)) m.name = name;
        all.push_back(m);
    }
    // If no display could be read, the base Host's list is returned instead of an empty one.
    if (all.empty()) return Host::monitors();
    return all;
}

std::vector<DisplayMode> SdlHost::display_modes(int monitor) {
    std::vector<DisplayMode> modes;
    // Capped at 10000 modes; a negative count from a bad monitor index gives an empty list.
    const int count = std::min(SDL_GetNumDisplayModes(monitor), 10000);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(monitor, i, &mode) != 0) continue;
        modes.push_back(DisplayMode{mode.w, mode.h, bit_depth_of(mode.format), mode.refresh_rate});
    }
    return modes;
}

void SdlHost::on_sdl(const std::function<void()>& work) {
    // On the SDL thread the work runs at once; queueing it and then waiting would block that
    // thread on itself forever.
    if (on_sdl_thread()) {
        work();
        return;
    }
    // The shared_ptr keeps the request alive for both the waiting caller and run_requests. Any
    // references captured by work stay valid because the caller does not return until done is set.
    auto request = std::make_shared<Request>();
    request->run = work;
    std::unique_lock<std::mutex> guard(deferred_lock_);
    requests_.push_back(request);
    // wait releases deferred_lock_ while blocked, so the SDL thread can take the request and later
    // set done under the same lock.
    request_done_.wait(guard, [&request] { return request->done; });
}

void SdlHost::on_sdl_later(std::function<void()> work) {
    if (on_sdl_thread()) {
        work();
        return;
    }
    // Nothing waits for this request, so work must own everything it uses; callers capture by
    // value.
    auto request = std::make_shared<Request>();
    request->run = std::move(work);
    std::lock_guard<std::mutex> guard(deferred_lock_);
    requests_.push_back(std::move(request));
}

// Loops until the queue is empty, so requests added while one is running also run in this same
// pass, in FIFO order.
void SdlHost::run_requests() {
    for (;;) {
        std::shared_ptr<Request> request;
        {
            std::lock_guard<std::mutex> guard(deferred_lock_);
            if (requests_.empty()) return;
            request = requests_.front();
            requests_.pop_front();
        }
        // Runs outside deferred_lock_, so other threads can keep queuing work and presenting
        // frames meanwhile.
        request->run();
        {
            std::lock_guard<std::mutex> guard(deferred_lock_);
            request->done = true;
        }
        // notify_all because several threads may be waiting; each one checks only its own
        // request's done flag.
        request_done_.notify_all();
    }
}

void SdlHost::present(int window, const FrameView& frame, int x, int y) {
    // The stride must cover at least width*4 bytes. For example, width 640 needs a stride of 2560
    // or more.
    if (window < 0 || window >= window_slots || frame.pixels == nullptr || frame.width <= 0 ||
        frame.height <= 0 || frame.stride < frame.width * 4) {
        return;
    }
    {
        std::lock_guard<std::mutex> guard(capture_lock_);
        if (capture_.active()) canvases_[static_cast<std::size_t>(window)].place(frame, x, y);
    }
    if (on_sdl_thread()) {
        draw_frame(window, frame, x, y);
        return;
    }
    // Only the newest frame of a window matters: an older one waiting is replaced.
    const std::size_t row = static_cast<std::size_t>(frame.width) * 4;
    std::lock_guard<std::mutex> guard(deferred_lock_);
    PendingFrame& pending = pending_frames_[static_cast<std::size_t>(window)];
    // resize reuses the capacity that draw_pending_frames hands back, so steady frame sizes
    // allocate nothing.
    pending.pixels.resize(row * static_cast<std::size_t>(frame.height));
    for (int r = 0; r < frame.height; ++r) {
        std::memcpy(pending.pixels.data() + row * static_cast<std::size_t>(r),
                    frame.pixels + static_cast<std::ptrdiff_t>(r) * frame.stride, row);
    }
    pending.width = frame.width;
    pending.height = frame.height;
    pending.x = x;
    pending.y = y;
    // Setting waiting over an earlier frame that is still waiting drops that older frame.
    pending.waiting = true;
}

GpuStart SdlHost::start_gpu_presentation(GpuFilter filter, GpuStartInfo& info) {
    // This result stays when there is no main window or the start is refused; otherwise
    // GlPresenter::create writes it.
    GpuStart result = GpuStart::no_shader_context;
    on_sdl([&] {
        HostWindow* w = window_at(main_window);
        drop_gl_presenter();
        if (w == nullptr || w->window == nullptr || refuse_gpu_start_) return;
        // The window has one drawer: SDL's renderer goes while OpenGL draws.
        if (w->texture != nullptr) SDL_DestroyTexture(w->texture);
        if (w->band_texture != nullptr) SDL_DestroyTexture(w->band_texture);
        if (w->renderer != nullptr) SDL_DestroyRenderer(w->renderer);
        // With the renderer gone and texture_width zeroed, a later draw_frame recreates the
        // renderer through make_renderer and makes a fresh texture.
        w->texture = w->band_texture = nullptr;
        w->renderer = nullptr;
        w->presented = false;
        w->texture_width = w->texture_height = 0;
        gl_ = GlPresenter::create(w->window, filter, info, result);
        // The test flag is kept on the host, so every new presenter is given it again.
        if (gl_ != nullptr) gl_->keep_back_buffer(keep_gpu_back_buffer_);
    });
    return result;
}

GpuPresent SdlHost::present_gpu_frame(const GpuFrame& frame) {
    // This result stays when there is no presenter or window, or when a test fails frames.
    GpuPresent result = GpuPresent::draw_refused;
    {
        std::lock_guard<std::mutex> guard(capture_lock_);
        if (capture_.active()) canvases_[static_cast<std::size_t>(main_window)].place(frame.frame, 0, 0);
    }
    // The frame's pixels stay valid: on_sdl waits until the SDL thread has drawn them.
    on_sdl([&] {
        HostWindow* w = window_at(main_window);
        if (gl_ == nullptr || w == nullptr || fail_gpu_frames_) return;
        result = gl_->present(frame, w->band);
    });
    return result;
}

void SdlHost::release_gpu_presentation() {
    // Runs on the SDL thread, like every other use of gl_ outside the destructor.
    on_sdl([this] { drop_gl_presenter(); });
}

void SdlHost::drop_gl_presenter() { gl_.reset(); }

void SdlHost::keep_gpu_back_buffer_for_test(bool keep) {
    keep_gpu_back_buffer_ = keep;
    if (gl_ != nullptr) gl_->keep_back_buffer(keep);
}

bool SdlHost::gpu_back_buffer(std::vector<std::uint8_t>& bgra, int& width, int& height) const {
    return gl_ != nullptr && gl_->back_buffer(bgra, width, height);
}

void SdlHost::show_again(HostWindow& w) {
    // While OpenGL draws the main window, the presenter repaints it; the renderer was destroyed
    // when GPU presentation started.
    if (&w == &windows_[main_window] && gl_ != nullptr) {
        gl_->redraw(w.band);
        return;
    }
    // A window without a renderer has never been drawn, so there is nothing to show again.
    if (w.renderer == nullptr) return;
    render(w);
    SDL_RenderPresent(w.renderer);
}

void SdlHost::draw_pending_frames() {
    for (int w = 0; w < window_slots; ++w) {
        PendingFrame frame;
        {
            std::lock_guard<std::mutex> guard(deferred_lock_);
            PendingFrame& pending = pending_frames_[static_cast<std::size_t>(w)];
            if (!pending.waiting) continue;
            // Swapping leaves the slot default-constructed, with waiting false, so the frame is
            // drawn once. Drawing happens outside the lock, so other threads can present
            // meanwhile.
            std::swap(frame, pending);
        }
        draw_frame(w, FrameView{frame.pixels.data(), frame.width, frame.height, frame.width * 4}, frame.x, frame.y);
        // Hand the buffer back so the next frame from the other thread reuses its memory.
        std::lock_guard<std::mutex> guard(deferred_lock_);
        PendingFrame& pending = pending_frames_[static_cast<std::size_t>(w)];
        // If a newer frame arrived while this one was drawn, that frame's buffer stays in place
        // and this one is freed.
        if (!pending.waiting) pending.pixels.swap(frame.pixels);
    }
    std::optional<bool> cursor;
    {
        std::lock_guard<std::mutex> guard(deferred_lock_);
        // Only the last visibility asked for from another thread is applied here.
        std::swap(cursor, pending_cursor_);
    }
    if (cursor) show_cursor(*cursor);
}

void SdlHost::draw_frame(int window, const FrameView& frame, int x, int y) {
    HostWindow* w = window_at(window);
    if (w == nullptr) return;
    if (window == main_window && gl_ != nullptr) {
        gl_->present_plain(frame, x, y, w->band);
        return;
    }
    // The menu-bar window is created on its first frame, from the description stored earlier.
    if (w->window == nullptr && window == menu_bar_window && !make_sdl_window(window)) return;
    if (w->renderer == nullptr && !make_renderer(*w)) return;
    // A size change recreates the texture. For example, a 640x480 frame after an 800x600 one
    // destroys the old texture and makes a new 640x480 one.
    if (w->texture == nullptr || w->texture_width != frame.width || w->texture_height != frame.height) {
        if (w->texture != nullptr) SDL_DestroyTexture(w->texture);
        w->texture_width = w->texture_height = 0;
        w->presented = false;
        // ARGB8888 is B, G, R, A in memory on little-endian machines: the frame's own layout.
        w->texture = SDL_CreateTexture(w->renderer, SDL_PIXELFORMAT_ARGB8888,
                                       SDL_TEXTUREACCESS_STREAMING, frame.width, frame.height);
        if (w->texture == nullptr) {
            std::fprintf(stderr, "nerivo: cannot present a frame of %d x %d pixels: %s\n",
                         frame.width, frame.height, SDL_GetError());
            return;
        }
        // The alpha bytes of a frame mean nothing on screen: copy, never blend.
        SDL_SetTextureBlendMode(w->texture, SDL_BLENDMODE_NONE);
        w->texture_width = frame.width;
        w->texture_height = frame.height;
    }
    // If the upload fails, presented and the position stay unchanged and nothing is shown.
    if (SDL_UpdateTexture(w->texture, nullptr, frame.pixels, frame.stride) != 0) return;
    w->presented = true;
    w->frame_x = x;
    w->frame_y = y;
    render(*w);
    SDL_RenderPresent(w->renderer);
}

// Black, the menu band on top, the frame 1:1 at its place in the client area (the engine scales
// frames before presenting them), and a movie's picture over it, scaled here to its rectangle.
void SdlHost::render(HostWindow& w) {
    SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
    // The clip is cleared first so that the clear blackens the whole output, band rows included.
    SDL_RenderSetClipRect(w.renderer, nullptr);
    SDL_RenderClear(w.renderer);
    if (w.band > 0 && w.band_texture != nullptr) {
        const SDL_Rect band{0, 0, w.band_width, w.band_height};
        SDL_RenderCopy(w.renderer, w.band_texture, nullptr, &band);
    }
    const bool overlay = w.overlay_shown && w.overlay_texture != nullptr;
    // With neither a frame nor an overlay, the window shows only black and the band.
    if (!w.presented && !overlay) return;
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(w.renderer, &width, &height);
    // The client area starts below the band. For example, a 640x500 output with a 20-row band
    // clips to {0,20,640,480}, so neither the frame nor the overlay can cover the band.
    const SDL_Rect client{0, w.band, width, std::max(0, height - w.band)};
    SDL_RenderSetClipRect(w.renderer, &client);
    if (w.presented) {
        const SDL_Rect target{w.frame_x, w.frame_y + w.band, w.texture_width, w.texture_height};
        SDL_RenderCopy(w.renderer, w.texture, nullptr, &target);
    }
    // A movie goes over the frame; it may come before any frame (composition waits for it).
    if (overlay) {
        const SDL_Rect overlay{w.overlay_x, w.overlay_y + w.band, w.overlay_target_width, w.overlay_target_height};
        SDL_RenderCopy(w.renderer, w.overlay_texture, nullptr, &overlay);
    }
    SDL_RenderSetClipRect(w.renderer, nullptr);
}

void SdlHost::present_overlay(int window, const FrameView& picture, int x, int y, int width, int height) {
    if (picture.pixels == nullptr || picture.width <= 0 || picture.height <= 0 || width <= 0 || height <= 0) return;
    {
        std::lock_guard<std::mutex> guard(capture_lock_);
        if (capture_.active() && window >= 0 && window < window_slots) {
            canvases_[static_cast<std::size_t>(window)].set_overlay(picture, x, y, width, height);
        }
    }
    // Copied, since the movie's picture is replaced before another thread's request runs.
    const std::size_t row = static_cast<std::size_t>(picture.width) * 4;
    std::vector<std::uint8_t> pixels(row * static_cast<std::size_t>(picture.height));
    for (int r = 0; r < picture.height; ++r) {
        std::memcpy(pixels.data() + row * static_cast<std::size_t>(r), picture.pixels + static_cast<std::ptrdiff_t>(r) * picture.stride, row);
    }
    const int picture_width = picture.width, picture_height = picture.height;
    // The window must already exist; only the renderer is made on demand. The copied pixels move
    // into the closure, which owns them until it runs.
    on_sdl_later([=, this, pixels = std::move(pixels)] {
        HostWindow* w = window_at(window);
        if (w == nullptr || w->window == nullptr || (w->renderer == nullptr && !make_renderer(*w))) return;
        if (w->overlay_texture == nullptr || w->overlay_width != picture_width || w->overlay_height != picture_height) {
            if (w->overlay_texture != nullptr) SDL_DestroyTexture(w->overlay_texture);
            w->overlay_texture = SDL_CreateTexture(w->renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                                   picture_width, picture_height);
            if (w->overlay_texture == nullptr) return;
            SDL_SetTextureBlendMode(w->overlay_texture, SDL_BLENDMODE_NONE);
            // Linear scaling because the picture is stretched to width x height rather than drawn
            // 1:1 like frames.
            SDL_SetTextureScaleMode(w->overlay_texture, SDL_ScaleModeLinear);
            w->overlay_width = picture_width;
            w->overlay_height = picture_height;
        }
        // The stride is picture_width*4 because the copy above packed the rows tightly.
        SDL_UpdateTexture(w->overlay_texture, nullptr, pixels.data(), picture_width * 4);
        w->overlay_x = x;
        w->overlay_y = y;
        w->overlay_target_width = width;
        w->overlay_target_height = height;
        w->overlay_shown = true;
        render(*w);
        SDL_RenderPresent(w->renderer);
    });
}

void SdlHost::hide_overlay(int window) {
    {
        std::lock_guard<std::mutex> guard(capture_lock_);
        if (window >= 0 && window < window_slots) canvases_[static_cast<std::size_t>(window)].hide_overlay();
    }
    // The overlay texture is kept for reuse; only the shown flag drops and the window is redrawn
    // without it.
    on_sdl_later([=, this] {
        HostWindow* w = window_at(window);
        if (w == nullptr || !w->overlay_shown) return;
        w->overlay_shown = false;
        if (w->renderer != nullptr) {
            render(*w);
            SDL_RenderPresent(w->renderer);
        }
    });
}

void SdlHost::present_menu_band(int window, const FrameView& frame) {
    if (frame.pixels == nullptr || frame.width <= 0 || frame.height <= 0) return;
    // Copied, since the engine's buffer may change before another thread's request runs.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(frame.width) * 4 * static_cast<std::size_t>(frame.height));
    for (int r = 0; r < frame.height; ++r) {
        std::memcpy(pixels.data() + static_cast<std::size_t>(r) * frame.width * 4,
                    frame.pixels + static_cast<std::ptrdiff_t>(r) * frame.stride, static_cast<std::size_t>(frame.width) * 4);
    }
    const int width = frame.width, height = frame.height;
    on_sdl_later([=, this, pixels = std::move(pixels)] {
        HostWindow* w = window_at(window);
        // Under OpenGL the presenter keeps the band picture and repaints at once with the window's
        // band height.
        if (window == main_window && gl_ != nullptr && w != nullptr) {
            gl_->set_band_picture(FrameView{pixels.data(), width, height, width * 4});
            gl_->redraw(w->band);
            return;
        }
        if (w == nullptr || w->window == nullptr || (w->renderer == nullptr && !make_renderer(*w))) return;
        if (w->band_texture == nullptr || w->band_width != width || w->band_height != height) {
            if (w->band_texture != nullptr) SDL_DestroyTexture(w->band_texture);
            w->band_texture = SDL_CreateTexture(w->renderer, SDL_PIXELFORMAT_ARGB8888,
                                                SDL_TEXTUREACCESS_STREAMING, width, height);
            if (w->band_texture == nullptr) return;
            SDL_SetTextureBlendMode(w->band_texture, SDL_BLENDMODE_NONE);
            w->band_width = width;
            w->band_height = height;
        }
        SDL_UpdateTexture(w->band_texture, nullptr, pixels.data(), width * 4);
        render(*w);
        SDL_RenderPresent(w->renderer);
    });
}

bool SdlHost::read_back_frame(std::vector<std::uint8_t>& bgra, int& width, int& height, int window) {
    HostWindow* w = window_at(window);
    // Returns false off the SDL thread, before any frame has been shown, or for a bad slot.
    if (!on_sdl_thread() || w == nullptr || !w->presented) return false;
    // The window is rendered again so that the target holds the current composition, including any
    // overlay over the frame.
    render(*w);
    width = w->texture_width;
    height = w->texture_height;
    bgra.assign(static_cast<std::size_t>(width) * 4 * static_cast<std::size_t>(height), 0);
    // Only the frame's rectangle is read. For example, a 320x240 frame at (10,5) under a 20-row
    // band reads {10,25,320,240}.
    const SDL_Rect area{w->frame_x, w->frame_y + w->band, width, height};
    return SDL_RenderReadPixels(w->renderer, &area, SDL_PIXELFORMAT_ARGB8888, bgra.data(),
                                width * 4) == 0;
}

std::uint32_t SdlHost::window_id(int window) const {
    // Out-of-range slots and windows not yet created both give 0.
    if (window < 0 || window >= window_slots) return 0;
    const HostWindow& w = windows_[static_cast<std::size_t>(window)];
    return w.window != nullptr ? SDL_GetWindowID(w.window) : 0;
}

bool SdlHost::record_input(const std::string& path, std::string& error) {
    return recorder_.open(path, desktop(), error);
}

void SdlHost::capture_frames(CaptureOptions options) {
    std::lock_guard<std::mutex> guard(capture_lock_);
    // Replaces any earlier capture. Canvases take the client sizes the engine asked for at this
    // moment.
    capture_ = FrameCapture(std::move(options));
    for (int w = 0; w < window_slots; ++w) {
        const HostWindow& hw = windows_[static_cast<std::size_t>(w)];
        canvases_[static_cast<std::size_t>(w)].resize(hw.client_width, hw.client_height);
    }
}

void SdlHost::resize_canvas(int window, int width, int height) {
    std::lock_guard<std::mutex> guard(capture_lock_);
    // The window index is used directly, so callers must pass a valid slot. A canvas is resized
    // only while capture is active and its size differs.
    WindowCanvas& canvas = canvases_[static_cast<std::size_t>(window)];
    if (capture_.active() && (canvas.width() != width || canvas.height() != height)) canvas.resize(width, height);
}

void SdlHost::end_frame(std::uint64_t frame) {
    // The recorder is not guarded by capture_lock_, so it ends the frame before that lock is
    // taken.
    recorder_.end_frame(frame);
    std::lock_guard<std::mutex> guard(capture_lock_);
    if (capture_.active()) capture_.end_frame(frame, canvases_);
}

void SdlHost::finish_run() {
    recorder_.close();
    std::lock_guard<std::mutex> guard(capture_lock_);
    // Called by the destructor as well, so the final capture is written even when the engine never
    // calls it.
    if (capture_.active()) capture_.finish(canvases_);
}

void SdlHost::trace(std::string_view line) {
    if (!tracing_) return;
    // Each line goes to stderr followed by a newline, and only when NERIVO_TRACE was set at
    // construction.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
}

}  // namespace nv::host
