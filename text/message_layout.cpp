#include "text/message_layout.h"

#include <algorithm>

#include "engine/engine.h"
#include "graphics/cg_buffer.h"
#include "host/host.h"
#include "text/draw_character.h"
#include "text/line_breaking.h"
#include "text/text_target.h"

namespace nv {

namespace {

// Margin kept at the right and bottom edges of the layer in every comparison.
constexpr int edge_margin = 2;

int character_length(char kind) { return kind == message_element::two_byte ? 2 : 1; }

std::string_view element_bytes(const MessageTextState& m, int byte_position, int length) {
    if (byte_position < 0 || byte_position + length > m.byte_count) return {};  // cut text
    return {reinterpret_cast<const char*>(m.text.data()) + byte_position, static_cast<std::size_t>(length)};
}

GlyphStyle element_style(const MessageTextState& m, int i) {
    const auto at = static_cast<std::size_t>(i);
    GlyphStyle s;
    s.colour1 = m.colours1[at];
    s.colour2 = m.colours2[at];
    s.size = m.widths[at];
    s.height = m.heights[at];
    s.bold = m.bold[at];
    s.antialias = m.antialias;
    s.blend = m.blend;
    return s;
}

// Draws the character of element `style_of`'s style at the pen and moves the pen on.
void draw_at_pen(Engine& e, const TextTarget& target, std::string_view bytes, int style_of) {
    MessageTextState& m = e.message;
    m.pen_x += draw_character(e, bytes, element_style(m, style_of), 0, m.pen_x, m.pen_y, target);
}

// The height of the element after `i`: the line that a new line would start must hold it. The
// last element of the text uses its own height.
int next_height(const MessageTextState& m, int i) {
    const int next = i + 1 < m.element_count ? i + 1 : i;
    return m.heights[static_cast<std::size_t>(next)];
}

std::int32_t page_width(const TextTarget& t) { return t.buffer != nullptr ? t.buffer->width : 0; }
std::int32_t page_height(const TextTarget& t) { return t.buffer != nullptr ? t.buffer->height : 0; }

// Nothing more of this text is drawn.
LineCheck page_full(MessageTextState& m) {
    m.byte_position = m.byte_count;
    return LineCheck::handled;
}

// Moves the pen to the start of the next line; the page is full when the following element
// would not fit below.
LineCheck new_line(MessageTextState& m, const TextTarget& target, int i) {
    m.pen_x = 0;
    m.pen_y += m.heights[static_cast<std::size_t>(i)];
    if (m.pen_y + edge_margin + next_height(m, i) >= page_height(target)) return page_full(m);
    return LineCheck::draw;
}

bool delay_elapsed(Engine& e, MessageTextState& m, int i) {
    const std::uint32_t now = e.host.now_ms();
    if (m.timing_restart) {
        m.timing_restart = false;
        m.delay_clock = now;
    }
    if (m.show_all || m.byte_position == 0) return true;
    const std::int32_t delay = m.delays[static_cast<std::size_t>(i)];
    if (static_cast<std::int64_t>(now - m.delay_clock) < delay) return false;
    // The clock moves by the delay, not to now, so characters catch up after a slow frame.
    m.delay_clock += static_cast<std::uint32_t>(delay);
    return true;
}

void clear_page(MessageTextState& m, const TextTarget& target) {
    if (target.buffer != nullptr) std::fill(target.buffer->pixels.begin(), target.buffer->pixels.end(), 0);
    if (target.buffer != nullptr) mark_target_changed(target);
    m.pen_x = 0;
    m.pen_y = 0;
}

// Counts the click wait at element i once, when the progression first reaches it; the host
// learns of it at the end of the frame. A click wait followed only by line and page breaks is
// the one that ends the message.
void count_click_wait(MessageTextState& m, int i) {
    if (m.click_wait_counted) return;
    m.click_wait_counted = true;
    ++m.click_waits_begun;
    bool ends_message = true;
    for (int k = i + 1; k < m.element_count && ends_message; ++k) {
        switch (m.kinds[static_cast<std::size_t>(k)]) {
        case message_element::new_line:
        case message_element::new_line_alt:
        case message_element::new_page:
        case message_element::new_page_alt:
        case message_element::no_effect: break;
        default: ends_message = false;
        }
    }
    m.click_wait_ends_message = ends_message;
    if (ends_message) ++m.message_end_waits_begun;
}

}  // namespace

LineCheck check_line(Engine& e, const TextTarget& target, int i) {
    MessageTextState& m = e.message;
    const auto at = static_cast<std::size_t>(i);
    const int w = m.widths[at];
    const int x = m.pen_x;
    const int y = m.pen_y;
    const int width = page_width(target);
    if (y + edge_margin + next_height(m, i) >= page_height(target)) return page_full(m);
    if (x + edge_margin + w >= width) return new_line(m, target, i);

    const bool two_byte = m.kinds[at] == message_element::two_byte;
    const std::string_view bytes = element_bytes(m, m.byte_position, character_length(m.kinds[at]));
    const std::uint16_t c = two_byte ? sjis_pair(bytes) : 0;
    if (x + edge_margin + 2 * w >= width) {
        // The last character that fits: closing punctuation stays on this line.
        if (two_byte && may_hang(c)) {
            draw_at_pen(e, target, bytes, i);
            m.byte_position += 2;
            return LineCheck::handled;
        }
        return new_line(m, target, i);
    }
    if (x + edge_margin + 4 * w >= width && two_byte) {
        if (c == exclamation_mark && i + 1 < m.element_count &&
            m.kinds[at + 1] == message_element::two_byte &&
            sjis_pair(element_bytes(m, m.byte_position + 2, 2)) == question_mark) {
            draw_at_pen(e, target, bytes, i);
            draw_at_pen(e, target, element_bytes(m, m.byte_position + 2, 2), i);
            m.byte_position += 4;
            ++m.element_index;  // "？" is consumed with "！"
            return LineCheck::handled;
        }
        if (is_opening_bracket(c)) return new_line(m, target, i);
    }
    return LineCheck::draw;
}

void run_progression_step(Engine& e) { run_progression_step(e, message_target(e)); }

void run_progression_step(Engine& e, const TextTarget& target) {
    MessageTextState& m = e.message;
    while (m.element_index < m.element_count && !e.quit_request) {
        const int i = m.element_index;
        const char kind = m.kinds[static_cast<std::size_t>(i)];
        switch (kind) {
        case message_element::one_byte:
        case message_element::two_byte: {
            if (!delay_elapsed(e, m, i)) return;
            if (check_line(e, target, i) == LineCheck::draw) {
                const int length = character_length(kind);
                const std::string_view bytes = element_bytes(m, m.byte_position, length);
                // After a page-full cut the text is at its end: later characters draw nothing.
                if (!bytes.empty()) {
                    draw_at_pen(e, target, bytes, i);
                    m.byte_position += length;
                }
            }
            break;
        }
        case message_element::click_wait:
            count_click_wait(m, i);
            m.click_wait = true;
            m.show_all = false;
            return;
        case message_element::no_effect: break;
        case message_element::new_page:
        case message_element::new_page_alt: clear_page(m, target); break;
        case message_element::new_line:
        case message_element::new_line_alt:
            m.pen_x = 0;
            m.pen_y += m.heights[static_cast<std::size_t>(i)];
            break;
        default: report_error_at_plain(900010, true); return;
        }
        ++m.element_index;
    }
    if (m.element_index >= m.element_count) m.show_all = false;
}

}  // namespace nv
