// Window messages and input of the SDL host: SDL events turned into host events, and the
// keyboard and mouse state in virtual-key codes.
#include <SDL.h>

#include "host/sdl/scancode_table.h"
#include "host/sdl/sdl_host.h"
#include "host/termination_signals.h"
#include "host/virtual_keys.h"

namespace nv::host {

namespace {

// Pairs an SDL mouse button number with the engine's virtual-key code. The table below is read
// both by event translation and by keyboard_state, so both report the same codes for the same
// button.
struct ButtonKey {
    Uint8 sdl_button;
    int code;
};

constexpr ButtonKey mouse_buttons[] = {
    {SDL_BUTTON_LEFT, vk::left_button},     {SDL_BUTTON_RIGHT, vk::right_button},
    {SDL_BUTTON_MIDDLE, vk::middle_button}, {SDL_BUTTON_X1, vk::x1_button},
    {SDL_BUTTON_X2, vk::x2_button},
};

// A linear scan of mouse_buttons. Any button not in the table gives 0, and translate drops button
// events whose code is 0.
int virtual_key_of_button(Uint8 sdl_button) {
    for (const ButtonKey& b : mouse_buttons) {
        if (b.sdl_button == sdl_button) return b.code;
    }
    return 0;
}

// Folds SDL's left and right modifier bits into the engine's side-neutral flags. For example, mod
// = KMOD_LCTRL | KMOD_RALT gives modifier_ctrl | modifier_alt, and KMOD_RSHIFT alone gives
// modifier_shift.
int modifiers_of(Uint16 mod) {
    return ((mod & KMOD_SHIFT) != 0 ? modifier_shift : 0) | ((mod & KMOD_CTRL) != 0 ? modifier_ctrl : 0) |
           ((mod & KMOD_ALT) != 0 ? modifier_alt : 0);
}

}  // namespace

// The order is fixed: a termination request comes first, then a raise request, and both are
// answered on any thread. Only on the SDL thread are queued requests run, pending frames drawn and
// SDL's queue drained. Of the termination and raise requests, only the terminate event passes
// through recorder_.
bool SdlHost::poll_event(Event& event) {
    if (int signal = 0; take_termination_request(signal)) {
        event = Event{EventKind::terminate, signal};
        recorder_.record(event);
        return true;
    }
    if (take_raise_request()) {
        event = Event{EventKind::raise_requested};
        return true;
    }
    // SDL hands its events only to the thread that started it.
    if (!on_sdl_thread()) return false;
    // Queued work and pending frames are handled on every poll from the SDL thread, even when no
    // SDL event is waiting.
    run_requests();
    draw_pending_frames();
    SDL_Event sdl_event;
    // SDL events that translate rejects are consumed and lost, so one call may take several SDL
    // events off the queue yet return only one event.
    while (SDL_PollEvent(&sdl_event) != 0) {
        if (translate(sdl_event, event)) {
            recorder_.record(event);
            return true;
        }
    }
    return false;
}

// Tells whether a size is the answer to the host's own SDL_SetWindowSize. asked_sizes is a queue
// of requested client sizes, oldest first. A match erases it together with all older entries. For
// example, with [(640,480),(800,600)], an event of 800x600 empties the queue and returns true,
// while 1024x768 returns false and keeps the queue. In full screen every size counts as an echo.
bool SdlHost::is_echo_size(HostWindow& w, int width, int height) {
    if (w.full_screen) return true;  // the size the full-screen display gives
    for (auto it = w.asked_sizes.begin(); it != w.asked_sizes.end(); ++it) {
        if (it->first == width && it->second == height) {
            w.asked_sizes.erase(w.asked_sizes.begin(), it + 1);
            return true;
        }
    }
    return false;
}

bool SdlHost::translate_window_event(const SDL_Event& e, Event& event) {
    const int window = window_number(e.window.windowID);
    if (window < 0) return false;
    HostWindow& w = windows_[static_cast<std::size_t>(window)];
    // The event is reset so that no field of a previous event survives.
    event = Event{};
    event.window = window;
    const auto state_change = [&](EventKind kind, int asked) {
        event.kind = kind;
        // For example, minimize_window sets asked_state to 2, so the following MINIMIZED event
        // gets echo true and asked_state goes back to 0. A later minimize by the user is then
        // reported as not an echo.
        event.echo = w.asked_state == asked;
        if (event.echo) w.asked_state = 0;
        return true;
    };
    switch (e.window.event) {
    case SDL_WINDOWEVENT_CLOSE: event.kind = EventKind::close_requested; return true;
    case SDL_WINDOWEVENT_FOCUS_GAINED: event.kind = EventKind::activated; return true;
    case SDL_WINDOWEVENT_FOCUS_LOST: event.kind = EventKind::deactivated; return true;
    case SDL_WINDOWEVENT_MINIMIZED: return state_change(EventKind::minimized, 2);
    case SDL_WINDOWEVENT_MAXIMIZED: return state_change(EventKind::maximized, 1);
    case SDL_WINDOWEVENT_RESTORED: return state_change(EventKind::restored, 3);
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
        event.kind = EventKind::resized;
        event.x = e.window.data1;
        // SDL reports the whole window height, band included. For example, data2 500 with a band
        // of 20 gives y 480, and the result is clamped at 0.
        event.y = std::max(0, e.window.data2 - w.band);
        event.echo = is_echo_size(w, event.x, event.y);
        // Echoes were already applied by apply_client_size. In full screen the canvas keeps the
        // size enter_full_screen gave it.
        if (!event.echo && !w.full_screen) {
            // The player's size is the window's now, until the engine sets another.
            w.client_width = event.x;
            w.client_height = event.y;
            resize_canvas(window, event.x, event.y);
        }
        return true;
    }
    case SDL_WINDOWEVENT_MOVED:
        event.kind = EventKind::moved;
        event.x = e.window.data1;
        event.y = e.window.data2;
        return true;
    // SDL sends this when drag_area_hit_test has reported a draggable point.
    case SDL_WINDOWEVENT_HIT_TEST: event.kind = EventKind::drag_started; return true;
    case SDL_WINDOWEVENT_EXPOSED:
        // Uncovered parts show the last frame again without waiting for the engine.
        if (w.presented || w.band_texture != nullptr || (window == main_window && gl_ != nullptr)) show_again(w);
        return false;
    default: return false;
    }
}

// False for SDL events the engine has no use for.
bool SdlHost::translate(const SDL_Event& e, Event& event) {
    switch (e.type) {
    case SDL_QUIT:  // the desktop session asks the program to end
        event = Event{EventKind::close_requested};
        return true;
    case SDL_WINDOWEVENT: return translate_window_event(e, event);
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        // Auto-repeat arrives as further key_down events, as the window system sends them.
        const int code = generic_virtual_key(virtual_key_of_scancode(e.key.keysym.scancode));
        // Scancodes with no virtual key are dropped. Key events carry the generic code, while
        // keyboard_state also sets the side-specific one.
        if (code == 0) return false;
        event = Event{e.type == SDL_KEYDOWN ? EventKind::key_down : EventKind::key_up, code};
        // An unknown window ID gives -1, which is clamped to window 0, so key events are never
        // dropped for lack of a window. Wheel and drop events do the same.
        event.window = std::max(0, window_number(e.key.windowID));
        event.modifiers = modifiers_of(e.key.keysym.mod);
        return true;
    }
    case SDL_MOUSEMOTION: {
        const int window = window_number(e.motion.windowID);
        if (window < 0) return false;
        // y is made relative to the client area below the band, so it is negative over the band.
        // For example, with a band of 20, a motion at y 5 reports -15.
        event = Event{EventKind::mouse_move, 0, e.motion.x, e.motion.y - windows_[static_cast<std::size_t>(window)].band};
        event.window = window;
        return true;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const int code = virtual_key_of_button(e.button.button);
        const int window = window_number(e.button.windowID);
        // Both a known button and a known window are required.
        if (code == 0 || window < 0) return false;
        event = Event{e.type == SDL_MOUSEBUTTONDOWN ? EventKind::mouse_down : EventKind::mouse_up,
                      code, e.button.x, e.button.y - windows_[static_cast<std::size_t>(window)].band};
        event.window = window;
        return true;
    }
    case SDL_MOUSEWHEEL: {
        int steps = e.wheel.y;
        // A flipped direction is negated so the sign of the steps means the same either way.
        // Horizontal wheel movement is not read, and a zero y gives no event.
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) steps = -steps;
        if (steps == 0) return false;
        event = Event{EventKind::mouse_wheel, steps};
        event.window = std::max(0, window_number(e.wheel.windowID));
        return true;
    }
    // A drop of several files comes as one file event each between a begin and a complete.
    case SDL_DROPBEGIN:
        // Paths are collected from here until SDL_DROPCOMPLETE. The window is taken at the begin
        // and used for the whole group.
        dropping_.clear();
        dropping_open_ = true;
        dropping_window_ = std::max(0, window_number(e.drop.windowID));
        return false;
    case SDL_DROPFILE: {
        if (e.drop.file == nullptr) return false;
        std::string path = e.drop.file;
        // SDL's drop string belongs to the receiver and is freed once copied.
        SDL_free(e.drop.file);
        // Inside a begin/complete pair, paths are only gathered. A file outside any pair becomes a
        // one-path event at once.
        if (dropping_open_) {
            dropping_.push_back(std::move(path));
            return false;
        }
        event = Event{};
        event.kind = EventKind::files_dropped;
        event.window = std::max(0, window_number(e.drop.windowID));
        event.paths.push_back(std::move(path));
        return true;
    }
    case SDL_DROPCOMPLETE:
        // A complete with no matching begin, or one that collected no files, gives no event.
        if (!dropping_open_) return false;
        dropping_open_ = false;
        if (dropping_.empty()) return false;
        event = Event{};
        event.kind = EventKind::files_dropped;
        event.window = dropping_window_;
        event.paths = std::move(dropping_);
        // Leaves the moved-from vector in a known empty state for the next drop.
        dropping_.clear();
        return true;
    case SDL_DROPTEXT:
        // Dropped text is freed and ignored.
        if (e.drop.file != nullptr) SDL_free(e.drop.file);
        return false;
    default:
        return false;
    }
}

// Reads SDL's current key and button snapshot rather than events. Every entry is first set to 0,
// then 0x80 marks each held key or mouse button.
void SdlHost::keyboard_state(KeyboardState& state) {
    state.fill(0);
    int count = 0;
    const Uint8* keys = SDL_GetKeyboardState(&count);
    // A null array leaves every key up.
    for (int scancode = 0; keys != nullptr && scancode < count; ++scancode) {
        if (keys[scancode] == 0) continue;
        const int code = virtual_key_of_scancode(scancode);
        if (code == 0) continue;
        // Both the side-specific and the generic code of Shift, Ctrl and Alt are down.
        state[static_cast<std::size_t>(code)] = 0x80;
        // For example, a held left Shift sets both its side-specific code and the generic Shift
        // code.
        state[static_cast<std::size_t>(generic_virtual_key(code))] = 0x80;
    }
    const Uint32 buttons = SDL_GetMouseState(nullptr, nullptr);
    for (const ButtonKey& b : mouse_buttons) {
        if ((buttons & SDL_BUTTON(b.sdl_button)) != 0) state[static_cast<std::size_t>(b.code)] = 0x80;
    }
}

// Returns coordinates relative to the client area below the band. A bad slot or a window not yet
// made gives a default-built MouseState.
MouseState SdlHost::mouse(int window) {
    MouseState state;
    HostWindow* w = window_at(window);
    if (w == nullptr || w->window == nullptr) return state;
    // Only the window that has the mouse focus gets window-relative coordinates straight from SDL.
    const bool focused = SDL_GetMouseFocus() == w->window;
    if (focused) {
        SDL_GetMouseState(&state.x, &state.y);
    } else {
        // The pointer is elsewhere: its desktop position relative to the client area, which
        // the engine needs to tell a pointer just outside from one far away.
        int desktop_x = 0, desktop_y = 0, window_x = 0, window_y = 0;
        SDL_GetGlobalMouseState(&desktop_x, &desktop_y);
        SDL_GetWindowPosition(w->window, &window_x, &window_y);
        state.x = desktop_x - window_x;
        state.y = desktop_y - window_y;
    }
    state.y -= w->band;
    int width = 0, height = 0;
    SDL_GetWindowSize(w->window, &width, &height);
    // inside requires the focus, so a pointer over an unfocused window is never inside. For
    // example, with a window height of 500 and a band of 20, y must lie in 0..479 after the band
    // is subtracted.
    state.inside = focused && state.x >= 0 && state.y >= 0 && state.x < width && state.y < height - w->band;
    return state;
}

}  // namespace nv::host
