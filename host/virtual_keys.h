// Virtual-key codes (the numbering scripts use for keys and mouse buttons) and their names.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace nv::host {

namespace vk {
constexpr int left_button = 0x01, right_button = 0x02, middle_button = 0x04;
constexpr int x1_button = 0x05, x2_button = 0x06;
constexpr int backspace = 0x08, tab = 0x09, enter = 0x0D, shift = 0x10, control = 0x11;
constexpr int alt = 0x12, pause = 0x13, caps_lock = 0x14, escape = 0x1B, space = 0x20;
constexpr int page_up = 0x21, page_down = 0x22, end = 0x23, home = 0x24;
constexpr int left = 0x25, up = 0x26, right = 0x27, down = 0x28;
constexpr int print_screen = 0x2C, insert = 0x2D, del = 0x2E;
constexpr int digit0 = 0x30, letter_a = 0x41, left_windows = 0x5B, right_windows = 0x5C, apps = 0x5D;
constexpr int numpad0 = 0x60, multiply = 0x6A, add = 0x6B, separator = 0x6C, subtract = 0x6D;
constexpr int decimal = 0x6E, divide = 0x6F, f1 = 0x70, num_lock = 0x90, scroll_lock = 0x91;
constexpr int left_shift = 0xA0, right_shift = 0xA1, left_control = 0xA2, right_control = 0xA3;
constexpr int left_alt = 0xA4, right_alt = 0xA5;
constexpr int oem_1 = 0xBA, oem_plus = 0xBB, oem_comma = 0xBC, oem_minus = 0xBD;
constexpr int oem_period = 0xBE, oem_2 = 0xBF, oem_3 = 0xC0, oem_4 = 0xDB, oem_5 = 0xDC;
constexpr int oem_6 = 0xDD, oem_7 = 0xDE, oem_102 = 0xE2;
}  // namespace vk

struct KeyName {
    std::string_view name;
    int code;
};

// Names accepted for keys and mouse buttons (letters, digits, F1..F24, cursor keys, Enter,
// Escape, Space, Backspace, Tab, Shift, Ctrl, Alt, the numeric keypad, mouse buttons...).
// Letter case is ignored. Any code 0x01..0xFF may also be given as "0x" and two hex digits.
std::optional<int> virtual_key_from_name(std::string_view name);

// The canonical name of a code, or an empty view.
std::string_view virtual_key_name(int code);

}  // namespace nv::host
