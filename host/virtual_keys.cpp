/*
 * Translates between key names and virtual-key codes in both directions. A name is lowered, then
 * tried in this order: a single letter or digit, F1..F24, "0x" with two hex digits, "numpad" with
 * one digit, and finally the named_keys table. The reverse direction builds a 256-entry name table
 * on first call. Where two names share a code, that table keeps the one listed first.
 */
#include "host/virtual_keys.h"

#include <array>
#include <cctype>
#include <string>

namespace nv::host {

namespace {

// Entries are lowercase, because lookups compare them against the lowered input. Several codes
// have two names ("enter" and "return", "esc" and "escape").
constexpr KeyName named_keys[] = {
    {"left", vk::left_button},     {"right", vk::right_button},  {"middle", vk::middle_button},
    {"x1", vk::x1_button},         {"x2", vk::x2_button},        {"backspace", vk::backspace},
    {"tab", vk::tab},              {"enter", vk::enter},         {"return", vk::enter},
    {"shift", vk::shift},          {"ctrl", vk::control},        {"control", vk::control},
    {"alt", vk::alt},              {"pause", vk::pause},         {"capslock", vk::caps_lock},
    {"escape", vk::escape},        {"esc", vk::escape},          {"space", vk::space},
    {"pageup", vk::page_up},       {"pagedown", vk::page_down},  {"end", vk::end},
    {"home", vk::home},            {"cursorleft", vk::left},     {"cursorup", vk::up},
    {"cursorright", vk::right},    {"cursordown", vk::down},     {"printscreen", vk::print_screen},
    {"insert", vk::insert},        {"delete", vk::del},          {"lwin", vk::left_windows},
    {"rwin", vk::right_windows},   {"apps", vk::apps},           {"multiply", vk::multiply},
    {"add", vk::add},              {"separator", vk::separator}, {"subtract", vk::subtract},
    {"decimal", vk::decimal},      {"divide", vk::divide},       {"numlock", vk::num_lock},
    {"scrolllock", vk::scroll_lock}, {"lshift", vk::left_shift}, {"rshift", vk::right_shift},
    {"lctrl", vk::left_control},   {"rctrl", vk::right_control}, {"lalt", vk::left_alt},
    {"ralt", vk::right_alt},
};

// Only the ASCII letters A..Z are changed; every other byte, including non-ASCII, is copied as it
// is.
std::string lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Accepts only one or two decimal digits, so values run from 0 to 99 and "f100" fails. On failure
// value may hold a partial result, which callers ignore because of the short-circuit &&.
bool parse_number(std::string_view s, int& value) {
    if (s.empty() || s.size() > 2) return false;
    value = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

}  // namespace

std::optional<int> virtual_key_from_name(std::string_view name) {
    const std::string n = lowered(name);
    // A lone "f" is taken here as the letter F before the function-key rule sees it. "a" gives
    // vk::letter_a (0x41) and "z" gives 0x5A.
    if (n.size() == 1 && n[0] >= 'a' && n[0] <= 'z') return vk::letter_a + (n[0] - 'a');
    if (n.size() == 1 && n[0] >= '0' && n[0] <= '9') return vk::digit0 + (n[0] - '0');
    int number = 0;
    // "f12" parses as 12 and gives vk::f1 + 11 = 0x7B. "f0" and "f25" fall through to the later
    // rules.
    if (n.size() >= 2 && n[0] == 'f' && parse_number(std::string_view(n).substr(1), number) &&
        number >= 1 && number <= 24) {
        return vk::f1 + number - 1;
    }
    // Keys without a name by their code, as "0xBA": recordings write them so.
    if (n.size() == 4 && n[0] == '0' && n[1] == 'x' && std::isxdigit(static_cast<unsigned char>(n[2])) &&
        std::isxdigit(static_cast<unsigned char>(n[3]))) {
        // Two hex digits give 0x00..0xFF. "0x00" is refused by code > 0 and then matches nothing
        // later either.
        const int code = std::stoi(n.substr(2), nullptr, 16);
        if (code > 0) return code;
    }
    // Exactly "numpad" plus one digit: "numpad7" gives vk::numpad0 + 7 = 0x67.
    if (n.rfind("numpad", 0) == 0 && n.size() == 7 && n[6] >= '0' && n[6] <= '9') {
        return vk::numpad0 + (n[6] - '0');
    }
    for (const KeyName& k : named_keys) {
        if (k.name == n) return k.code;
    }
    return std::nullopt;
}

std::string_view virtual_key_name(int code) {
    // Built once, on first use. Codes with no name keep an empty string.
    static const std::array<std::string, 256> names = [] {
        std::array<std::string, 256> t;
        for (int c = 0; c < 26; ++c) t[static_cast<std::size_t>(vk::letter_a + c)] = std::string(1, static_cast<char>('A' + c));
        for (int c = 0; c < 10; ++c) t[static_cast<std::size_t>(vk::digit0 + c)] = std::string(1, static_cast<char>('0' + c));
        for (int c = 0; c < 24; ++c) t[static_cast<std::size_t>(vk::f1 + c)] = "F" + std::to_string(c + 1);
        for (int c = 0; c < 10; ++c) t[static_cast<std::size_t>(vk::numpad0 + c)] = "Numpad" + std::to_string(c);
        // Walked backwards so that, for a code listed twice, the earlier entry is written last and
        // wins: vk::enter ends up named "enter", not "return".
        for (auto it = std::rbegin(named_keys); it != std::rend(named_keys); ++it) {
            t[static_cast<std::size_t>(it->code)] = std::string(it->name);
        }
        return t;
    }();
    // The view points into the static table, so it stays valid for the rest of the program.
    if (code < 0 || code > 255) return {};
    return names[static_cast<std::size_t>(code)];
}

}  // namespace nv::host
