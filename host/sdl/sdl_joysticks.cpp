// Joysticks through SDL's joystick interface, read as axes centred on 0x7FFF and a button mask.
#include <SDL.h>

#include <algorithm>

#include "host/sdl/sdl_host.h"

namespace nv::host {

namespace {

// SDL's axes run from -32768 to 32767 with 0 at rest; the engine's from 0 to 0xFFFF with 0x7FFF
// at rest, so a stick at rest reports no direction.
std::uint32_t engine_axis(Sint16 value) {
    return static_cast<std::uint32_t>(std::clamp(static_cast<int>(value) + 0x7FFF, 0, 0xFFFF));
}

}  // namespace

int SdlHost::joystick_count() {
    if (!joysticks_.empty()) return static_cast<int>(joysticks_.size());
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return 0;
    const int devices = SDL_NumJoysticks();
    for (int i = 0; i < devices; ++i) joysticks_.push_back(SDL_JoystickOpen(i));
    return static_cast<int>(joysticks_.size());
}

bool SdlHost::read_joystick(int index, JoystickPosition& position) {
    if (index < 0 || index >= static_cast<int>(joysticks_.size())) return false;
    SDL_Joystick* joystick = joysticks_[static_cast<std::size_t>(index)];
    if (joystick == nullptr || !SDL_JoystickGetAttached(joystick)) return false;
    position.x = engine_axis(SDL_JoystickGetAxis(joystick, 0));
    position.y = engine_axis(SDL_JoystickGetAxis(joystick, 1));
    position.buttons = 0;
    const int buttons = std::min(SDL_JoystickNumButtons(joystick), 32);
    for (int b = 0; b < buttons; ++b) {
        if (SDL_JoystickGetButton(joystick, b) != 0) position.buttons |= 1u << b;
    }
    return true;
}

}  // namespace nv::host
