// The message text state: the characters and control elements of the message being shown,
// and the settings that decide how it advances.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "input/input_state.h"

namespace nv {

// Element kinds, one byte each.
namespace message_element {
constexpr char one_byte = '1', two_byte = '2', click_wait = 'C', no_effect = 'E';
constexpr char new_page = 'P', new_page_alt = 'p', new_line = 'R', new_line_alt = 'r';
}  // namespace message_element

struct MessageTextState {
    std::string element_kinds;   // one kind per element
    int element_index = 0;       // next element to process
    bool click_wait = false;     // the progression waits at a click element
    bool timing_restart = false; // the next step restarts the delay clock
    bool show_all = false;       // the player asked for the rest at once
    bool display_active = true;  // the message settings' display switch
    bool finished = false;       // the last message was shown to its end

    // Inputs that end a click wait or show the rest; an empty slot holds no_input_code.
    std::array<int, 4> advance_inputs{1, 13, no_input_code, no_input_code};  // left button, Enter
    std::array<int, 4> skip_inputs{17, no_input_code, no_input_code, no_input_code};  // Ctrl

    int element_count() const { return static_cast<int>(element_kinds.size()); }
    bool elements_remain() const { return element_index < element_count(); }
};

}  // namespace nv
