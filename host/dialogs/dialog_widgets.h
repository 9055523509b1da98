// The controls of the engine's own dialogs: a read-only text box and push buttons, each
// painting itself and answering the keys it understands. An input field joins them as one more
// kind of widget that takes the focus and keys.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/dialogs/dialog_canvas.h"
#include "host/host.h"

namespace nv::host {

class DialogFont;

// Keys as dialogs understand them, whatever the window system calls them.
enum class DialogKey {
    enter, escape, tab, back_tab, left, right, up, down, page_up, page_down, home, end, space,
    backspace, delete_key,
};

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
    // Text typed while the widget has the focus (Shift-JIS), and the text an input method is
    // composing (shown, not yet entered); true when the widget looks different.
    virtual bool text(std::string_view /*typed*/) { return false; }
    virtual bool composition(std::string_view /*composing*/) { return false; }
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

// One line of text the player edits: a caret that moves with the arrow keys, Home and End,
// Backspace and Delete, and the view scrolled sideways so that the caret stays in it. A
// limit in bytes keeps whole characters only.
class TextField final : public Widget {
public:
    TextField(Rect area, std::string initial, int max_bytes);

    static constexpr int padding = 3;

    const std::string& value() const { return text_; }
    std::size_t caret() const { return caret_; }

    bool takes_focus() const override { return true; }
    bool key(DialogKey key) override;
    bool text(std::string_view typed) override;
    bool composition(std::string_view composing) override;
    void paint(Canvas& canvas, DialogFont& font, const WidgetLook& look) override;

private:
    std::string text_;      // Shift-JIS
    std::string composing_;
    std::size_t caret_ = 0; // byte offset, always at a character boundary
    int max_bytes_;         // 0: no limit
    int scroll_ = 0;        // pixels of the text left of the view
};

// The mark of a message box: a coloured disc with a sign (i, ?, !, x) standing for the
// window system's icons.
class MessageMark final : public Widget {
public:
    MessageMark(Rect area, MessageBoxIcon icon) : Widget(area), icon_(icon) {}
    void paint(Canvas& canvas, DialogFont& font, const WidgetLook& look) override;

private:
    MessageBoxIcon icon_;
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
