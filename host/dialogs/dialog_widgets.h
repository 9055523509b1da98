// The controls of the engine's own dialogs: a read-only text box and push buttons, each
// painting itself and answering the keys it understands. An input field joins them as one more
// kind of widget that takes the focus and keys.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/dialogs/dialog_canvas.h"

namespace nv::host {

class DialogFont;

// Keys as dialogs understand them, whatever the window system calls them.
enum class DialogKey { enter, escape, tab, back_tab, left, right, up, down, page_up, page_down, home, end, space };

// How the dialog wants a widget drawn at the moment.
struct WidgetLook {
    bool focused = false;
    bool hovered = false;
    bool pressed = false;         // the mouse button went down on it and is still down over it
    bool default_button = false;  // Enter would press it
};

class Widget {
public:
    explicit Widget(Rect area) : area_(area) {}
    virtual ~Widget();

    const Rect& area() const { return area_; }

    virtual bool takes_focus() const { return false; }
    // Enter and Space press it when it has the focus (a button).
    virtual bool pressable() const { return false; }
    // The answer that pressing the widget gives the dialog; none for widgets that do not end it.
    virtual std::optional<int> activate() { return std::nullopt; }
    // A key offered to the widget before the dialog handles it; true when the widget used it.
    virtual bool key(DialogKey /*key*/) { return false; }
    // Wheel steps, positive away from the player; true when the widget moved.
    virtual bool wheel(int /*steps*/) { return false; }
    virtual void paint(Canvas& canvas, DialogFont& font, const WidgetLook& look) = 0;

private:
    Rect area_;
};

// Lines of text, read only. Lines beyond its height are reached with the wheel and the arrow,
// page, Home and End keys; a thumb at the right edge shows where the view is.
class TextBox final : public Widget {
public:
    // `framed`: drawn as a sunken white field (the error dialog's text) rather than on the
    // dialog's face (a message box's text).
    TextBox(Rect area, std::vector<std::string> lines, int line_height, bool framed);

    static constexpr int padding = 4;  // between the frame and the text
    static constexpr int thumb_width = 6;

    const std::vector<std::string>& lines() const { return lines_; }
    int first_visible_line() const { return first_line_; }
    int visible_lines() const;

    bool key(DialogKey key) override;
    bool wheel(int steps) override;
    void paint(Canvas& canvas, DialogFont& font, const WidgetLook& look) override;

private:
    bool scroll_to(int first_line);

    std::vector<std::string> lines_;
    int line_height_;
    bool framed_;
    int first_line_ = 0;
};

class Button final : public Widget {
public:
    Button(Rect area, std::string caption, int answer, bool enabled = true);

    const std::string& caption() const { return caption_; }
    bool enabled() const { return enabled_; }

    bool takes_focus() const override { return enabled_; }
    bool pressable() const override { return enabled_; }
    std::optional<int> activate() override;
    void paint(Canvas& canvas, DialogFont& font, const WidgetLook& look) override;

private:
    std::string caption_;  // Shift-JIS
    int answer_;
    bool enabled_;
};

}  // namespace nv::host
