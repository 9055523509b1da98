// Input codes sampled once per frame: a signed hold counter per code (frames held while
// positive, frames released while negative; 1 means pressed in this frame).
#pragma once

#include <array>
#include <cstdint>

#include "host/host.h"

namespace nv {

constexpr int input_code_count = 1024;
constexpr int no_input_code = 1023;  // an empty advance or skip slot

// Joystick j owns the 36 codes from joystick_code(j, 0): up, down, left, right, then buttons
// 1 to 32.
constexpr int joystick_limit = 16;
constexpr int joystick_first_code = 384;
constexpr int joystick_code_count = 36;
constexpr int joystick_code(int joystick, int k) {
    return joystick_first_code + joystick_code_count * joystick + k;
}

struct InputState {
    std::array<std::uint8_t, input_code_count> sample{};  // bit 7: down in this frame
    std::array<std::uint8_t, input_code_count> phase{};   // 0 released, 2 held
    std::array<std::int64_t, input_code_count> hold{};
    std::array<std::int64_t, input_code_count> press_count{};
    // Keys and buttons pressed since the last snapshot: a press released again before the
    // snapshot still counts as down in it, and its release shows in the next one.
    std::array<bool, 256> pressed_since_snapshot{};
    // Keys whose press was one of the engine's own (Alt+Enter...): the game does not see them
    // down until they are released.
    std::array<bool, 256> taken_by_engine{};

    int active_window = -1;
    int wheel_delta = 0;       // of the last wheel event
    bool mouse_moved = false;
    int last_button = 0;       // 1 left, 2 right, 4 middle
    int last_key = 0;          // virtual-key code of the last key pressed
    bool mouse_enabled = true;
    bool keyboard_enabled = true;
    bool joystick_polling = false;

    int joystick_count = 0;  // joysticks found at start-up, at most joystick_limit
    std::array<bool, joystick_limit> joystick_connected{};
    std::array<host::JoystickPosition, joystick_limit> joystick_positions{};
};

// The keyboard keys whose codes are updated every frame (virtual-key codes).
bool is_tracked_key(int code);

inline bool pressed_this_frame(const InputState& in, int code) {
    return code >= 0 && code < input_code_count && in.hold[static_cast<std::size_t>(code)] == 1;
}

inline bool held(const InputState& in, int code) {
    return code >= 0 && code < input_code_count && in.hold[static_cast<std::size_t>(code)] > 0;
}

}  // namespace nv
