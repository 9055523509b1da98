#include "host/sdl/scancode_table.h"

#include <SDL_scancode.h>

#include <array>
#include <cstdint>

#include "host/virtual_keys.h"

namespace nv::host {

namespace {

struct ScancodeKey {
    SDL_Scancode scancode;
    int code;
};

// Keys are matched by position, so the table does not follow the active keyboard layout.
// Punctuation keys shared by the US and Japanese keyboards carry the codes of the US layout;
// the keys only Japanese (and ISO) keyboards have get their own codes.
constexpr ScancodeKey fixed_keys[] = {
    {SDL_SCANCODE_RETURN, vk::enter},
    {SDL_SCANCODE_ESCAPE, vk::escape},
    {SDL_SCANCODE_BACKSPACE, vk::backspace},
    {SDL_SCANCODE_TAB, vk::tab},
    {SDL_SCANCODE_SPACE, vk::space},

    {SDL_SCANCODE_MINUS, vk::oem_minus},
    {SDL_SCANCODE_EQUALS, vk::oem_plus},
    {SDL_SCANCODE_LEFTBRACKET, vk::oem_4},
    {SDL_SCANCODE_RIGHTBRACKET, vk::oem_6},
    {SDL_SCANCODE_BACKSLASH, vk::oem_5},
    {SDL_SCANCODE_NONUSHASH, vk::oem_5},  // the same physical key on ISO keyboards
    {SDL_SCANCODE_SEMICOLON, vk::oem_1},
    {SDL_SCANCODE_APOSTROPHE, vk::oem_7},
    {SDL_SCANCODE_GRAVE, vk::oem_3},
    {SDL_SCANCODE_COMMA, vk::oem_comma},
    {SDL_SCANCODE_PERIOD, vk::oem_period},
    {SDL_SCANCODE_SLASH, vk::oem_2},
    {SDL_SCANCODE_NONUSBACKSLASH, vk::oem_102},
    {SDL_SCANCODE_INTERNATIONAL1, vk::oem_102},  // Japanese "\ _ ろ" beside right Shift
    {SDL_SCANCODE_INTERNATIONAL3, vk::oem_5},    // Japanese "¥ |" beside Backspace
    {SDL_SCANCODE_INTERNATIONAL4, 0x1C},         // Japanese conversion key
    {SDL_SCANCODE_INTERNATIONAL5, 0x1D},         // Japanese non-conversion key

    {SDL_SCANCODE_CAPSLOCK, vk::caps_lock},
    {SDL_SCANCODE_PRINTSCREEN, vk::print_screen},
    {SDL_SCANCODE_SCROLLLOCK, vk::scroll_lock},
    {SDL_SCANCODE_PAUSE, vk::pause},
    {SDL_SCANCODE_INSERT, vk::insert},
    {SDL_SCANCODE_HOME, vk::home},
    {SDL_SCANCODE_PAGEUP, vk::page_up},
    {SDL_SCANCODE_DELETE, vk::del},
    {SDL_SCANCODE_END, vk::end},
    {SDL_SCANCODE_PAGEDOWN, vk::page_down},
    {SDL_SCANCODE_RIGHT, vk::right},
    {SDL_SCANCODE_LEFT, vk::left},
    {SDL_SCANCODE_DOWN, vk::down},
    {SDL_SCANCODE_UP, vk::up},
    {SDL_SCANCODE_HELP, 0x2F},

    {SDL_SCANCODE_NUMLOCKCLEAR, vk::num_lock},
    {SDL_SCANCODE_KP_DIVIDE, vk::divide},
    {SDL_SCANCODE_KP_MULTIPLY, vk::multiply},
    {SDL_SCANCODE_KP_MINUS, vk::subtract},
    {SDL_SCANCODE_KP_PLUS, vk::add},
    {SDL_SCANCODE_KP_ENTER, vk::enter},  // the keypad Enter has no code of its own
    {SDL_SCANCODE_KP_PERIOD, vk::decimal},
    {SDL_SCANCODE_KP_COMMA, vk::separator},

    {SDL_SCANCODE_LCTRL, vk::left_control},
    {SDL_SCANCODE_LSHIFT, vk::left_shift},
    {SDL_SCANCODE_LALT, vk::left_alt},
    {SDL_SCANCODE_LGUI, vk::left_windows},
    {SDL_SCANCODE_RCTRL, vk::right_control},
    {SDL_SCANCODE_RSHIFT, vk::right_shift},
    {SDL_SCANCODE_RALT, vk::right_alt},
    {SDL_SCANCODE_RGUI, vk::right_windows},
    {SDL_SCANCODE_APPLICATION, vk::apps},
};

constexpr std::array<std::uint8_t, SDL_NUM_SCANCODES> build_table() {
    std::array<std::uint8_t, SDL_NUM_SCANCODES> table{};
    auto set = [&table](int scancode, int code) {
        table[static_cast<std::size_t>(scancode)] = static_cast<std::uint8_t>(code);
    };
    // SDL numbers letters A..Z and the digits 1..9, 0 in runs.
    for (int i = 0; i < 26; ++i) set(SDL_SCANCODE_A + i, vk::letter_a + i);
    for (int i = 0; i < 9; ++i) set(SDL_SCANCODE_1 + i, vk::digit0 + 1 + i);
    set(SDL_SCANCODE_0, vk::digit0);
    for (int i = 0; i < 9; ++i) set(SDL_SCANCODE_KP_1 + i, vk::numpad0 + 1 + i);
    set(SDL_SCANCODE_KP_0, vk::numpad0);
    for (int i = 0; i < 12; ++i) set(SDL_SCANCODE_F1 + i, vk::f1 + i);
    for (int i = 0; i < 12; ++i) set(SDL_SCANCODE_F13 + i, vk::f1 + 12 + i);
    for (const ScancodeKey& k : fixed_keys) set(k.scancode, k.code);
    return table;
}

constexpr std::array<std::uint8_t, SDL_NUM_SCANCODES> scancode_to_virtual_key = build_table();

}  // namespace

int virtual_key_of_scancode(int scancode) {
    if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return 0;
    return scancode_to_virtual_key[static_cast<std::size_t>(scancode)];
}

int generic_virtual_key(int code) {
    switch (code) {
    case vk::left_shift:
    case vk::right_shift: return vk::shift;
    case vk::left_control:
    case vk::right_control: return vk::control;
    case vk::left_alt:
    case vk::right_alt: return vk::alt;
    default: return code;
    }
}

}  // namespace nv::host
