/*
 * Holds the message as parallel arrays of message_capacity entries: the text bytes, plus each
 * element's kind, size, delay, colours and weight. Appending a character adds its element with the
 * current style and then its bytes; control elements add only a kind and, optionally, a size.
 * terminate_message writes the zero terminators that kinds_text and text_bytes search for.
 * clear_message wipes everything only when a clear was requested.
 */
#include "text/message_text.h"

#include <algorithm>
#include <cstring>

#include "host/encoding.h"

namespace nv {

MessageTextState::MessageTextState()
    : text(message_capacity, 0),
      kinds(message_capacity, 0),
      widths(message_capacity, 0),
      heights(message_capacity, 0),
      delays(message_capacity, 0),
      colours1(message_capacity, 0),
      colours2(message_capacity, 0),
      bold(message_capacity, 0) {}

std::string_view MessageTextState::kinds_text() const {
    // Without a terminator in the array, the whole array is returned.
    const auto end = std::find(kinds.begin(), kinds.end(), '\0');
    return {kinds.data(), static_cast<std::size_t>(end - kinds.begin())};
}

std::string_view MessageTextState::text_bytes() const {
    const auto end = std::find(text.begin(), text.end(), 0);
    return {reinterpret_cast<const char*>(text.data()), static_cast<std::size_t>(end - text.begin())};
}

bool append_control_element(MessageTextState& m, char kind, bool sized) {
    // One entry stays free for the terminator of the kinds.
    if (m.element_count < 0 || m.element_count >= message_capacity - 1) return false;
    const auto i = static_cast<std::size_t>(m.element_count);
    m.kinds[i] = kind;
    if (sized) {
        m.widths[i] = static_cast<std::int16_t>(m.current_size);
        m.heights[i] = static_cast<std::int16_t>(m.current_height);
    }
    ++m.element_count;
    return true;
}

bool append_character(MessageTextState& m, std::string_view character) {
    const int length = static_cast<int>(character.size());
    if (length < 1 || length > 2) return false;
    // The >= keeps at least one byte free for the text terminator. The element is appended before
    // the bytes, so a refused element writes no text.
    if (m.byte_count < 0 || m.byte_count + length >= message_capacity) return false;
    const bool two_byte = length == 2;
    if (!append_control_element(m, two_byte ? message_element::two_byte : message_element::one_byte, true)) {
        return false;
    }
    const auto i = static_cast<std::size_t>(m.element_count - 1);
    m.colours1[i] = m.current_colour1;
    m.colours2[i] = m.current_colour2;
    m.bold[i] = m.current_bold;
    // One-byte characters wait half the delay, rounded down: a delay of 45 gives 22.
    m.delays[i] = static_cast<std::int16_t>(two_byte ? m.character_delay : m.character_delay / 2);
    std::memcpy(m.text.data() + m.byte_count, character.data(), character.size());
    m.byte_count += length;
    return true;
}

void terminate_message(MessageTextState& m) {
    if (m.byte_count >= 0 && m.byte_count < message_capacity) m.text[static_cast<std::size_t>(m.byte_count)] = 0;
    if (m.element_count >= 0 && m.element_count < message_capacity) {
        m.kinds[static_cast<std::size_t>(m.element_count)] = '\0';
    }
}

void clear_message(MessageTextState& m) {
    // Without a pending clear request the message is kept as it is. timing_restart makes the delay
    // clock start again at the next character check.
    if (!m.clear_request) return;
    m.clear_request = false;
    m.byte_count = m.element_count = m.byte_position = m.element_index = 0;
    m.timing_restart = true;
    std::fill(m.text.begin(), m.text.end(), 0);
    std::fill(m.kinds.begin(), m.kinds.end(), '\0');
    std::fill(m.widths.begin(), m.widths.end(), 0);
    std::fill(m.heights.begin(), m.heights.end(), 0);
    std::fill(m.delays.begin(), m.delays.end(), 0);
    std::fill(m.colours1.begin(), m.colours1.end(), 0);
    std::fill(m.colours2.begin(), m.colours2.end(), 0);
    std::fill(m.bold.begin(), m.bold.end(), 0);
}

}  // namespace nv
