/*
 * Implements the dialog widgets: a scrolling read-only text box, push buttons, a one-line
 * Shift-JIS text field and the message mark. Each widget keeps only its own state (first visible
 * line, caret, composing text and scroll) and changes it in key, wheel, text or composition. These
 * return true when the widget took the input or now looks different. paint then draws from that
 * state with the DialogFont, following the WidgetLook the dialog passes for focus, hover, press
 * and default. The text field works on byte offsets and steps over characters with its own
 * lead-byte rule.
 */
#include "host/dialogs/dialog_widgets.h"

#include <algorithm>

#include "host/dialogs/dialog_font.h"

namespace nv::host {

namespace colours = dialog_colours;

Widget::~Widget() = default;

TextBox::TextBox(Rect area, std::vector<std::string> lines, int line_height, bool framed)
    : Widget(area), lines_(std::move(lines)), line_height_(std::max(line_height, 1)), framed_(framed) {}

int TextBox::visible_lines() const {
    // The result is at least one line even when the box is shorter than a line. Height 100,
    // padding 4 and line height 20 give (100-8)/20 = 4.
    return std::max(1, (area().height - 2 * padding) / line_height_);
}

bool TextBox::scroll_to(int first_line) {
    // last_first is the highest first line that still fills the box. Clamping keeps first_line_ in
    // 0..last_first, and the result is false when the view did not move.
    const int last_first = std::max(0, static_cast<int>(lines_.size()) - visible_lines());
    first_line = std::clamp(first_line, 0, last_first);
    if (first_line == first_line_) return false;
    first_line_ = first_line;
    return true;
}

bool TextBox::key(DialogKey key) {
    // A page keeps one line of overlap, and a one-line box still moves by one line.
    const int page = std::max(1, visible_lines() - 1);
    switch (key) {
    case DialogKey::up: return scroll_to(first_line_ - 1);
    case DialogKey::down: return scroll_to(first_line_ + 1);
    case DialogKey::page_up: return scroll_to(first_line_ - page);
    case DialogKey::page_down: return scroll_to(first_line_ + page);
    case DialogKey::home: return scroll_to(0);
    // End asks for the line count and relies on the clamp in scroll_to to land on the last full
    // page.
    case DialogKey::end: return scroll_to(static_cast<int>(lines_.size()));
    default: return false;
    }
}

// Each wheel step moves three lines, with positive steps moving toward the top.
bool TextBox::wheel(int steps) { return scroll_to(first_line_ - 3 * steps); }

void TextBox::paint(Canvas& canvas, DialogFont& font, const WidgetLook&) {
    const Rect& a = area();
    if (framed_) {
        canvas.fill(a, colours::field);
        canvas.outline(a, colours::field_border);
    }
    const Rect inner = a.inset(padding);
    const int shown = visible_lines();
    for (int i = 0; i < shown && first_line_ + i < static_cast<int>(lines_.size()); ++i) {
        font.draw(canvas, inner.x, inner.y + i * line_height_, lines_[static_cast<std::size_t>(first_line_ + i)],
                  colours::text, inner);
    }
    const int count = static_cast<int>(lines_.size());
    if (count > shown) {
        const int track = inner.height;
        const int thumb = std::max(line_height_, track * shown / count);
        const int top = inner.y + (track - thumb) * first_line_ / std::max(1, count - shown);
        canvas.fill({inner.right() - thumb_width, top, thumb_width, thumb}, colours::accent);
    }
}

Button::Button(Rect area, std::string caption, int answer, bool enabled)
    : Widget(area), caption_(std::move(caption)), answer_(answer), enabled_(enabled) {}

std::optional<int> Button::activate() {
    // A disabled button gives no answer when pressed.
    if (!enabled_) return std::nullopt;
    return answer_;
}

void Button::paint(Canvas& canvas, DialogFont& font, const WidgetLook& look) {
    const Rect& a = area();
    std::uint32_t face = colours::button;
    // Pressed wins over hovered. A disabled button shows neither of them, nor the default border
    // or the focus mark.
    if (enabled_ && look.pressed) {
        face = colours::button_pressed;
    } else if (enabled_ && look.hovered) {
        face = colours::button_hover;
    }
    canvas.fill(a, face);
    if (enabled_ && look.default_button) {
        canvas.outline(a, colours::accent, 2);
    } else {
        canvas.outline(a, colours::button_border);
    }
    if (enabled_ && look.focused) canvas.dotted_outline(a.inset(4), colours::focus_mark);
    const int text_width = font.width(caption_);
    const int x = a.x + (a.width - text_width) / 2;
    const int y = a.y + (a.height - font.pixel_height()) / 2;
    // The caption is centred and clipped two pixels inside the button, so a caption wider than the
    // button does not paint over its border.
    font.draw(canvas, x, y, caption_, enabled_ ? colours::text : colours::disabled_text, a.inset(2));
}

}  // namespace nv::host

namespace nv::host {

namespace {

// Byte length of the Shift-JIS character that starts at `at`.
std::size_t character_length(const std::string& text, std::size_t at) {
    // Returns 0 at or past the end, so Right and Delete at the end of the text change nothing.
    // Here every byte from 0x81 up counts as a lead byte.
    if (at >= text.size()) return 0;
    const auto lead = static_cast<std::uint8_t>(text[at]);
    return lead >= 0x81 && at + 1 < text.size() ? 2 : 1;
}

// Where the character before `at` starts (stepping from the front, as two-byte characters
// cannot be told apart from their second byte going backwards).
std::size_t previous_boundary(const std::string& text, std::size_t at) {
    // The text is rescanned from its start on every call, and the result is 0 when at is 0 or
    // falls within the first character.
    std::size_t position = 0, previous = 0;
    while (position < at) {
        previous = position;
        position += character_length(text, position);
    }
    return previous;
}

}  // namespace

TextField::TextField(Rect area, std::string initial, int max_bytes)
    : Widget(area), max_bytes_(std::max(0, max_bytes)) {
    // The initial text goes through text(), so it is filtered and cut to the byte limit like typed
    // text, and the caret is then put at its end.
    text(initial);
    caret_ = text_.size();
}

bool TextField::key(DialogKey key) {
    switch (key) {
    case DialogKey::left:
        // The editing keys report true even when the caret cannot move, so they are claimed from
        // the dialog.
        if (caret_ == 0) return true;
        caret_ = previous_boundary(text_, caret_);
        return true;
    case DialogKey::right:
        caret_ += character_length(text_, caret_);
        return true;
    case DialogKey::home:
        caret_ = 0;
        return true;
    case DialogKey::end:
        caret_ = text_.size();
        return true;
    case DialogKey::backspace:
        if (caret_ > 0) {
            // Backspace removes the whole character before the caret, whether it is one or two
            // bytes.
            const std::size_t start = previous_boundary(text_, caret_);
            text_.erase(start, caret_ - start);
            caret_ = start;
        }
        return true;
    case DialogKey::delete_key:
        text_.erase(caret_, character_length(text_, caret_));
        return true;
    case DialogKey::space:  // typed as text; it presses no button from here
        return true;
    default:
        return false;
    }
}

bool TextField::text(std::string_view typed) {
    std::string accepted;
    for (std::size_t at = 0; at < typed.size();) {
        // Characters are kept whole. One that would pass max_bytes_ stops the loop, so with a
        // limit of 5 and 4 bytes already held, a two-byte character and everything typed after it
        // are refused.
        std::size_t length = static_cast<std::uint8_t>(typed[at]) >= 0x81 && at + 1 < typed.size() ? 2 : 1;
        const auto lead = static_cast<std::uint8_t>(typed[at]);
        // Single bytes below 0x20, such as tab or carriage return, are skipped rather than
        // inserted.
        const bool control = length == 1 && lead < 0x20;
        if (!control) {
            if (max_bytes_ > 0 && text_.size() + accepted.size() + length > static_cast<std::size_t>(max_bytes_)) break;
            accepted.append(typed.substr(at, length));
        }
        at += length;
    }
    // Committed text ends any composition, even when nothing was accepted.
    composing_.clear();
    if (accepted.empty()) return true;
    text_.insert(caret_, accepted);
    caret_ += accepted.size();
    return true;
}

bool TextField::composition(std::string_view composing) {
    // False when the composition is unchanged, so repeated identical updates ask for no repaint.
    if (composing_ == composing) return false;
    composing_ = composing;
    return true;
}

void TextField::paint(Canvas& canvas, DialogFont& font, const WidgetLook& look) {
    const Rect& a = area();
    canvas.fill(a, colours::field);
    canvas.outline(a, look.focused ? colours::accent : colours::field_border);
    const Rect inner = a.inset(padding);
    const std::string before = text_.substr(0, caret_);
    // caret_x includes the composing text, so the view follows the end of the composition.
    const int caret_x = font.width(before) + font.width(composing_);
    // Scroll so that the caret stays inside the field.
    if (caret_x - scroll_ > inner.width - 1) scroll_ = caret_x - inner.width + 1;
    if (caret_x < scroll_) scroll_ = caret_x;
    const int y = a.y + (a.height - font.pixel_height()) / 2;
    const int x = inner.x - scroll_;
    font.draw(canvas, x, y, before, colours::text, inner);
    // The text is drawn in three pieces: the part before the caret, then the composition
    // underlined just below the characters, then the rest shifted right by the composition's
    // width.
    const int composing_x = x + font.width(before);
    if (!composing_.empty()) {
        font.draw(canvas, composing_x, y, composing_, colours::text, inner);
        // The underline is clipped to the inner area so it cannot reach the field's border.
        const Rect underline = Rect{composing_x, y + font.pixel_height(), font.width(composing_), 1}.intersection(inner);
        canvas.fill(underline, colours::text);
    }
    font.draw(canvas, x + caret_x, y, text_.substr(caret_), colours::text, inner);
    // The one-pixel caret is drawn only while the field has the focus, and it sits after the
    // composition.
    if (look.focused) canvas.fill(Rect{x + caret_x, y, 1, font.pixel_height()}.intersection(inner), colours::text);
}

}  // namespace nv::host

namespace nv::host {

void MessageMark::paint(Canvas& canvas, DialogFont& font, const WidgetLook&) {
    const Rect& a = area();
    // Colour and sign start as the information mark; question keeps the accent colour.
    std::uint32_t colour = colours::accent;
    const char* sign = "i";
    switch (icon_) {
    case MessageBoxIcon::question: sign = "?"; break;
    case MessageBoxIcon::warning: colour = 0xE8B000; sign = "!"; break;
    case MessageBoxIcon::error: colour = 0xD32F2F; sign = "x"; break;
    default: break;
    }
    // A disc, its edge smoothed by four samples a pixel in each direction.
    const int side = std::min(a.width, a.height);
    // The disc fills the largest square at the area's top-left corner, and its radius is half that
    // square's side.
    const double r = side / 2.0;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            int inside = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    const double dx = x + (sx + 0.5) / 4 - r, dy = y + (sy + 0.5) / 4 - r;
                    if (dx * dx + dy * dy <= r * r) ++inside;
                }
            // Coverage is the share of the 16 sample points inside the circle, so 16 of 16 gives
            // 255.
            if (inside > 0) canvas.blend(a.x + x, a.y + y, colour, inside * 255 / 16, a);
        }
    }
    // The sign is centred on the disc's square in white and clipped to the widget.
    const int tx = a.x + (side - font.width(sign)) / 2;
    const int ty = a.y + (side - font.pixel_height()) / 2;
    font.draw(canvas, tx, ty, sign, 0xFFFFFF, a);
}

}  // namespace nv::host
