/*
 * Keeps the state of an engine-drawn dialog and turns keys and mouse events into focus changes,
 * presses and an answer. Widgets are addressed by their index in add order, and -1 means none for
 * the default, focus, hover and press indices; widget_at_index turns -1 or any other out-of-range
 * index into nullptr. The dialog counts as closed once press or dismiss stores an answer, or
 * force_close runs, and key, mouse_down, wheel, text and composition then do nothing.
 */
#include "host/dialogs/dialog.h"

#include <algorithm>

#include "host/dialogs/dialog_font.h"

namespace nv::host {

Dialog::Dialog(std::string title, int width, int height)
    : title_(std::move(title)), width_(std::max(width, 1)), height_(std::max(height, 1)) {}

Widget* Dialog::widget_at_index(int index) const {
    if (index < 0 || index >= static_cast<int>(widgets_.size())) return nullptr;
    return widgets_[static_cast<std::size_t>(index)].get();
}

int Dialog::widget_under(int x, int y) const {
    for (std::size_t i = 0; i < widgets_.size(); ++i) {
        // Where areas overlap, the widget added first wins.
        if (widgets_[i]->area().contains(x, y)) return static_cast<int>(i);
    }
    return -1;
}

void Dialog::set_default(const Widget& widget) {
    for (std::size_t i = 0; i < widgets_.size(); ++i) {
        if (widgets_[i].get() != &widget) continue;
        default_ = static_cast<int>(i);
        // A default that cannot take the focus is still pressed by Enter, but the focus stays
        // where it was.
        if (widget.takes_focus()) focus_ = default_;
    }
}

bool Dialog::move_focus(int direction) {
    const int count = static_cast<int>(widgets_.size());
    // Without a focus, forwards starts at the first widget and backwards at the last.
    const int start = focus_ >= 0 ? focus_ : (direction > 0 ? count - 1 : 0);
    for (int step = 1; step <= count; ++step) {
        // The double modulo keeps the index in range in both directions: with no focus and 3
        // widgets, forwards tries 0 first and backwards tries 2.
        const int candidate = ((start + direction * step) % count + count) % count;
        if (!widgets_[static_cast<std::size_t>(candidate)]->takes_focus()) continue;
        // When the only widget that takes the focus already has it, the focus stays and false is
        // returned.
        const bool moved = candidate != focus_;
        focus_ = candidate;
        return moved;
    }
    return false;
}

bool Dialog::press(int index) {
    Widget* w = widget_at_index(index);
    if (w == nullptr) return false;
    // answer_ takes whatever activate gives, even no answer.
    answer_ = w->activate();
    return answer_.has_value();
}

bool Dialog::key(DialogKey key) {
    if (closed()) return false;
    Widget* focus = widget_at_index(focus_);
    // The focused widget sees each key first and can keep it from the dialog.
    if (focus != nullptr && focus->key(key)) return true;
    switch (key) {
    case DialogKey::enter:
        // The focused button, else the default one.
        return press(focus != nullptr && focus->pressable() ? focus_ : default_);
    case DialogKey::space:
        return focus != nullptr && focus->pressable() && press(focus_);
    case DialogKey::escape:
        dismiss();
        // Without a dismiss answer, Escape changes nothing and gives false.
        return closed();
    case DialogKey::tab:
    case DialogKey::right:
        return move_focus(1);
    case DialogKey::back_tab:
    case DialogKey::left:
        return move_focus(-1);
    default:
        // Scrolling keys reach the widgets that scroll.
        for (const auto& w : widgets_) {
            if (w.get() != focus && w->key(key)) return true;
        }
        return false;
    }
}

bool Dialog::mouse_move(int x, int y) {
    const int under = widget_under(x, y);
    if (under == hovered_) return false;
    hovered_ = under;
    return true;
}

bool Dialog::mouse_down(int x, int y) {
    if (closed()) return false;
    hovered_ = widget_under(x, y);
    Widget* w = widget_at_index(hovered_);
    // Widgets that do not take the focus ignore a press.
    if (w == nullptr || !w->takes_focus()) return false;
    pressed_ = hovered_;
    focus_ = hovered_;
    return true;
}

bool Dialog::mouse_up(int x, int y) {
    if (pressed_ < 0) return false;
    const int pressed = pressed_;
    pressed_ = -1;
    // A press counts only when the button is let go over the widget it went down on.
    if (!closed() && widget_under(x, y) == pressed) press(pressed);
    // Returns true even when the button is released elsewhere, since the pressed look goes away.
    return true;
}

bool Dialog::wheel(int x, int y, int steps) {
    if (closed()) return false;
    Widget* under = widget_at_index(widget_under(x, y));
    if (under != nullptr && under->wheel(steps)) return true;
    for (const auto& w : widgets_) {
        if (w.get() != under && w->wheel(steps)) return true;
    }
    return false;
}

bool Dialog::text(std::string_view typed) {
    Widget* focus = widget_at_index(focus_);
    return !closed() && focus != nullptr && focus->text(typed);
}

bool Dialog::composition(std::string_view composing) {
    Widget* focus = widget_at_index(focus_);
    return !closed() && focus != nullptr && focus->composition(composing);
}

void Dialog::set_focus(const Widget& widget) {
    for (std::size_t i = 0; i < widgets_.size(); ++i) {
        if (widgets_[i].get() == &widget && widget.takes_focus()) focus_ = static_cast<int>(i);
    }
}

void Dialog::dismiss() {
    if (!closed() && dismiss_answer_) answer_ = dismiss_answer_;
}

void Dialog::force_close() {
    dismiss();
    // Set after dismiss, so a dismiss answer is still stored when there is one.
    forced_closed_ = true;
}

void Dialog::paint(Canvas& canvas, DialogFont& font) {
    canvas.fill({0, 0, canvas.width(), canvas.height()}, dialog_colours::face);
    // Enter presses the focused button, so that one looks like the default while it has the focus.
    const Widget* focus = widget_at_index(focus_);
    const int looks_default = focus != nullptr && focus->pressable() ? focus_ : default_;
    for (std::size_t i = 0; i < widgets_.size(); ++i) {
        const int index = static_cast<int>(i);
        WidgetLook look;
        look.focused = index == focus_;
        look.hovered = index == hovered_;
        // A widget looks pressed only while the pointer is also over it, which matches the rule
        // mouse_up applies.
        look.pressed = index == pressed_ && index == hovered_;
        look.default_button = index == looks_default;
        widgets_[i]->paint(canvas, font, look);
    }
}

}  // namespace nv::host
