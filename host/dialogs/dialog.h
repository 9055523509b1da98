// One of the engine's own modal dialogs, apart from any window system: its widgets, which one
// has the focus, what the mouse is over, and the answer once the player gave one. A host shows
// it in a window, passes the player's keys and mouse to it, paints it when it changed and ends
// its modal loop when it has an answer.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/dialogs/dialog_canvas.h"
#include "host/dialogs/dialog_widgets.h"

namespace nv::host {

class DialogFont;

class Dialog {
public:
    // `title` is Shift-JIS; the window shows it in its title bar.
    Dialog(std::string title, int width, int height);
    Dialog(Dialog&&) = default;
    Dialog& operator=(Dialog&&) = default;

    const std::string& title() const { return title_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // Adds a widget; Tab moves through those that take the focus in the order they were added.
    template <typename W>
    W& add(std::unique_ptr<W> widget) {
        W& added = *widget;
        widgets_.push_back(std::move(widget));
        return added;
    }
    const std::vector<std::unique_ptr<Widget>>& widgets() const { return widgets_; }

    // The widget that Enter presses when the focus is on none that can be pressed; it also
    // starts with the focus.
    void set_default(const Widget& widget);
    // The answer of a dialog closed without a button (Escape, the window's close box, the
    // engine being ended); without one, only a button ends the dialog.
    void set_dismiss_answer(std::optional<int> answer) { dismiss_answer_ = answer; }

    const Widget* focused() const { return widget_at_index(focus_); }
    const std::optional<int>& answer() const { return answer_; }

    // Input. Each returns true when the dialog looks different afterwards. Coordinates are
    // pixels of the dialog.
    bool key(DialogKey key);
    bool mouse_move(int x, int y);
    bool mouse_down(int x, int y);
    bool mouse_up(int x, int y);
    bool wheel(int x, int y, int steps);
    // Text typed, and an input method's composition, for the focused widget (Shift-JIS).
    bool text(std::string_view typed);
    bool composition(std::string_view composing);
    // Gives the focus to a widget that takes it.
    void set_focus(const Widget& widget);
    // Closed without a button: answers the dismiss answer, if there is one.
    void dismiss();
    // Ends the dialog whatever it allows (the engine is being ended): the dismiss answer, else
    // no answer at all.
    void force_close();
    bool closed() const { return answer_.has_value() || forced_closed_; }

    void paint(Canvas& canvas, DialogFont& font);

private:
    Widget* widget_at_index(int index) const;
    int widget_under(int x, int y) const;
    bool move_focus(int direction);
    bool press(int index);

    std::string title_;
    int width_;
    int height_;
    std::vector<std::unique_ptr<Widget>> widgets_;
    int default_ = -1;
    int focus_ = -1;
    int hovered_ = -1;
    int pressed_ = -1;  // where the mouse button went down
    std::optional<int> dismiss_answer_;
    std::optional<int> answer_;
    bool forced_closed_ = false;
};

}  // namespace nv::host
