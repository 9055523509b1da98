// The message text state: the characters and control elements of the message being shown, the
// pen that lays them out, and the settings that decide how the message advances.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "input/input_state.h"

namespace nv {

// Element kinds, one byte each.
namespace message_element {
constexpr char one_byte = '1', two_byte = '2', click_wait = 'C', no_effect = 'E';
constexpr char new_page = 'P', new_page_alt = 'p', new_line = 'R', new_line_alt = 'r';
}  // namespace message_element

// Bytes of text and entries of every per-element array.
constexpr int message_capacity = 8192;

struct MessageTextState {
    MessageTextState();

    // Layout.
    std::int32_t pen_x = 0;
    std::int32_t pen_y = 0;
    std::vector<std::uint8_t> text;    // Shift-JIS bytes, zero-terminated
    std::int32_t byte_count = 0;
    std::int32_t byte_position = 0;    // next byte to draw
    std::vector<char> kinds;           // one kind per element, zero-terminated
    std::int32_t element_count = 0;
    std::int32_t element_index = 0;    // next element to process
    std::vector<std::int16_t> widths;  // cell width (font size) per element
    std::vector<std::int16_t> heights; // cell height per element, also the line advance
    std::vector<std::int16_t> delays;  // milliseconds before the element is shown
    std::vector<std::int32_t> colours1;
    std::vector<std::int32_t> colours2;
    std::vector<std::int8_t> bold;
    std::uint8_t antialias = 1;
    std::uint8_t blend = 0;
    bool click_wait = false;      // the progression waits at a click element
    bool timing_restart = true;   // the next element restarts the delay clock
    bool show_all = false;        // the player asked for the rest at once: no delays
    std::uint32_t delay_clock = 0;

    // Settings of the message commands.
    std::uint8_t display_active = 1;  // 0: message waits end at once and the text is cleared
    std::int32_t character_delay = 0; // per two-byte character; one-byte ones wait half
    std::int32_t end_new_line = 1;    // elements message_end appends before ending
    std::int32_t end_new_page = 1;
    std::int32_t end_click_wait = 1;
    bool clear_request = false;       // the clear routine acts only while set
    std::int32_t current_size = 20;   // style given to appended elements (mirrors font slot 0)
    std::int32_t current_height = 20;
    std::int32_t current_colour1 = 0xFFFFFF;
    std::int32_t current_colour2 = -1;
    std::int8_t current_bold = 0;
    bool finished = false;            // the last message was shown to its end

    // What the host is told at the end of each frame (scripted input waits for these).
    std::uint64_t click_waits_begun = 0;        // click waits reached since the start
    std::uint64_t message_end_waits_begun = 0;  // of those, the ones that end a message
    bool click_wait_counted = false;  // the click wait the progression sits at has been counted
    bool click_wait_ends_message = false;  // only the end of the message follows that click wait
    bool shown_this_frame = false;    // a message was on its way or waited in this frame

    // Inputs that end a click wait or show the rest; an empty slot holds no_input_code.
    std::array<int, 4> advance_inputs{1, 13, no_input_code, no_input_code};  // left button, Enter
    std::array<int, 4> skip_inputs{17, no_input_code, no_input_code, no_input_code};  // Ctrl

    bool elements_remain() const { return element_index < element_count; }
    std::string_view kinds_text() const;  // up to the terminator
    std::string_view text_bytes() const;  // up to the terminator
};

// Appends a control element; `sized` gives it the current size and height. False when the
// element arrays are full (nothing appended).
bool append_control_element(MessageTextState& m, char kind, bool sized);

// Appends one character (one or two bytes) with the current style and the character delay
// (half of it for a one-byte character). False when the text or the arrays are full.
bool append_character(MessageTextState& m, std::string_view character);

// Zero-terminates the text and the kinds after appending.
void terminate_message(MessageTextState& m);

// The clear routine: while a clear is requested, empties the text and every element array and
// restarts the delay clock on the next element.
void clear_message(MessageTextState& m);

}  // namespace nv
