// Window messages and input of the SDL host: SDL events turned into host events, and the
// keyboard and mouse state in virtual-key codes.
#include <SDL.h>

#include "host/sdl/scancode_table.h"
#include "host/sdl/sdl_host.h"
#include "host/termination_signals.h"
#include "host/virtual_keys.h"

namespace nv::host {

namespace {

struct ButtonKey {
    Uint8 sdl_button;
    int code;
};

constexpr ButtonKey mouse_buttons[] = {
    {SDL_BUTTON_LEFT, vk::left_button},     {SDL_BUTTON_RIGHT, vk::right_button},
    {SDL_BUTTON_MIDDLE, vk::middle_button}, {SDL_BUTTON_X1, vk::x1_button},
    {SDL_BUTTON_X2, vk::x2_button},
};

int virtual_key_of_button(Uint8 sdl_button) {
    for (const ButtonKey& b : mouse_buttons) {
        if (b.sdl_button == sdl_button) return b.code;
    }
    return 0;
}

}  // namespace

bool SdlHost::poll_event(Event& event) {
    if (int signal = 0; take_termination_request(signal)) {
        event = Event{EventKind::terminate, signal};
        return true;
    }
    if (take_raise_request()) {
        event = Event{EventKind::raise_requested};
        return true;
    }
    // SDL hands its events only to the thread that started it.
    if (!on_sdl_thread()) return false;
    run_deferred_work();
    SDL_Event sdl_event;
    while (SDL_PollEvent(&sdl_event) != 0) {
        if (translate(sdl_event, event)) return true;
    }
    return false;
}

// False for SDL events the engine has no use for.
bool SdlHost::translate(const SDL_Event& e, Event& event) {
    switch (e.type) {
    case SDL_QUIT:  // the desktop session asks the program to end
        event = Event{EventKind::close_requested};
        return true;
    case SDL_WINDOWEVENT:
        if (window_ == nullptr || e.window.windowID != SDL_GetWindowID(window_)) return false;
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            event = Event{EventKind::close_requested};
            return true;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            event = Event{EventKind::activated};
            return true;
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_MINIMIZED:  // a minimised window counts as inactive
            event = Event{EventKind::deactivated};
            return true;
        case SDL_WINDOWEVENT_RESTORED:
            if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) == 0) return false;
            event = Event{EventKind::activated};
            return true;
        case SDL_WINDOWEVENT_EXPOSED:
            // Uncovered parts show the last frame again without waiting for the engine.
            if (presented_) {
                render_texture();
                SDL_RenderPresent(renderer_);
            }
            return false;
        default:
            return false;
        }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        // Auto-repeat arrives as further key_down events, as the window system sends them.
        const int code = generic_virtual_key(virtual_key_of_scancode(e.key.keysym.scancode));
        if (code == 0) return false;
        event = Event{e.type == SDL_KEYDOWN ? EventKind::key_down : EventKind::key_up, code};
        return true;
    }
    case SDL_MOUSEMOTION:
        event = Event{EventKind::mouse_move, 0, e.motion.x, e.motion.y};
        return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const int code = virtual_key_of_button(e.button.button);
        if (code == 0) return false;
        event = Event{e.type == SDL_MOUSEBUTTONDOWN ? EventKind::mouse_down : EventKind::mouse_up,
                      code, e.button.x, e.button.y};
        return true;
    }
    case SDL_MOUSEWHEEL: {
        int steps = e.wheel.y;
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) steps = -steps;
        if (steps == 0) return false;
        event = Event{EventKind::mouse_wheel, steps};
        return true;
    }
    default:
        return false;
    }
}

void SdlHost::keyboard_state(KeyboardState& state) {
    state.fill(0);
    int count = 0;
    const Uint8* keys = SDL_GetKeyboardState(&count);
    for (int scancode = 0; keys != nullptr && scancode < count; ++scancode) {
        if (keys[scancode] == 0) continue;
        const int code = virtual_key_of_scancode(scancode);
        if (code == 0) continue;
        // Both the side-specific and the generic code of Shift, Ctrl and Alt are down.
        state[static_cast<std::size_t>(code)] = 0x80;
        state[static_cast<std::size_t>(generic_virtual_key(code))] = 0x80;
    }
    const Uint32 buttons = SDL_GetMouseState(nullptr, nullptr);
    for (const ButtonKey& b : mouse_buttons) {
        if ((buttons & SDL_BUTTON(b.sdl_button)) != 0) state[static_cast<std::size_t>(b.code)] = 0x80;
    }
}

MouseState SdlHost::mouse() {
    MouseState state;
    if (window_ == nullptr) return state;
    const bool focused = SDL_GetMouseFocus() == window_;
    if (focused) {
        SDL_GetMouseState(&state.x, &state.y);
    } else {
        // The pointer is elsewhere: its desktop position relative to the client area, which
        // the engine needs to tell a pointer just outside from one far away.
        int desktop_x = 0, desktop_y = 0, window_x = 0, window_y = 0;
        SDL_GetGlobalMouseState(&desktop_x, &desktop_y);
        SDL_GetWindowPosition(window_, &window_x, &window_y);
        state.x = desktop_x - window_x;
        state.y = desktop_y - window_y;
    }
    int width = 0, height = 0;
    SDL_GetWindowSize(window_, &width, &height);
    state.inside = focused && state.x >= 0 && state.y >= 0 && state.x < width && state.y < height;
    return state;
}

}  // namespace nv::host
