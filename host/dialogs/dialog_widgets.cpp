#include "host/dialogs/dialog_widgets.h"

#include <algorithm>

#include "host/dialogs/dialog_font.h"

namespace nv::host {

namespace colours = dialog_colours;

Widget::~Widget() = default;

TextBox::TextBox(Rect area, std::vector<std::string> lines, int line_height, bool framed)
    : Widget(area), lines_(std::move(lines)), line_height_(std::max(line_height, 1)), framed_(framed) {}

int TextBox::visible_lines() const {
    return std::max(1, (area().height - 2 * padding) / line_height_);
}

bool TextBox::scroll_to(int first_line) {
    const int last_first = std::max(0, static_cast<int>(lines_.size()) - visible_lines());
    first_line = std::clamp(first_line, 0, last_first);
    if (first_line == first_line_) return false;
    first_line_ = first_line;
    return true;
}

bool TextBox::key(DialogKey key) {
    const int page = std::max(1, visible_lines() - 1);
    switch (key) {
    case DialogKey::up: return scroll_to(first_line_ - 1);
    case DialogKey::down: return scroll_to(first_line_ + 1);
    case DialogKey::page_up: return scroll_to(first_line_ - page);
    case DialogKey::page_down: return scroll_to(first_line_ + page);
    case DialogKey::home: return scroll_to(0);
    case DialogKey::end: return scroll_to(static_cast<int>(lines_.size()));
    default: return false;
    }
}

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
    if (!enabled_) return std::nullopt;
    return answer_;
}

void Button::paint(Canvas& canvas, DialogFont& font, const WidgetLook& look) {
    const Rect& a = area();
    std::uint32_t face = colours::button;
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
    font.draw(canvas, x, y, caption_, enabled_ ? colours::text : colours::disabled_text, a.inset(2));
}

}  // namespace nv::host
