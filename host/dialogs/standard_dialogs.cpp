/*
 * Builds the message box, the input dialog and the error dialog as Dialog objects. Each builder
 * first wraps its text with the dialog font. It then derives the sizes of the text box, mark and
 * button row from the font's line height and measured widths, sizes the dialog from them, and adds
 * the widgets. Buttons come from planned lists of captions and answers laid out by add_row.
 * Afterwards the builder picks the default button, the answer given on dismissal and, for input,
 * the focused field. All layout values are in pixels.
 */
#include "host/dialogs/standard_dialogs.h"

#include <algorithm>
#include <string>
#include <vector>

#include "host/dialogs/dialog_font.h"

namespace nv::host {

namespace {

// These spacings are shared by all three dialogs: the outer margin, the gap between buttons, the
// narrowest button and the space between the text and the button row.
constexpr int margin = 12;
constexpr int button_gap = 8;
constexpr int min_button_width = 88;
constexpr int text_to_buttons = 16;
// Longer texts scroll.
constexpr int max_message_lines = 24;
constexpr int error_box_width = 440;
constexpr int error_min_lines = 8;
constexpr int error_max_lines = 20;

struct PlannedButton {
    const char* caption;
    int answer;
    bool enabled = true;
};

int button_width(DialogFont& font, const PlannedButton& b) {
    // Adds 24 pixels around the caption, so a 40-pixel caption still gets a button 88 wide.
    return std::max(min_button_width, font.width(b.caption) + 24);
}

// A button is ten pixels taller than a line: at pixel height 16 the line height is 20, so the
// button is 30.
int button_height(DialogFont& font) { return font.line_height() + 10; }

int row_width(DialogFont& font, const std::vector<PlannedButton>& row) {
    int total = 0;
    for (const PlannedButton& b : row) total += button_width(font, b);
    // Gaps are counted only between buttons, and an empty row has width 0.
    return total + button_gap * static_cast<int>(row.size() > 0 ? row.size() - 1 : 0);
}

// Adds the buttons left to right from x, in the order given.
std::vector<Button*> add_row(Dialog& dialog, DialogFont& font, const std::vector<PlannedButton>& row, int x, int y) {
    // Returns the added buttons in row order so the caller can pick the default among them.
    std::vector<Button*> added;
    for (const PlannedButton& b : row) {
        const int w = button_width(font, b);
        added.push_back(&dialog.add(std::make_unique<Button>(Rect{x, y, w, button_height(font)}, b.caption, b.answer, b.enabled)));
        x += w + button_gap;
    }
    return added;
}

std::vector<PlannedButton> message_buttons(MessageBoxButtons buttons) {
    switch (buttons) {
    case MessageBoxButtons::ok: return {{"OK", 0}};
    case MessageBoxButtons::ok_cancel: return {{"OK", 0}, {"Cancel", 1}};
    case MessageBoxButtons::yes_no: return {{"Yes", 0}, {"No", 1}};
    case MessageBoxButtons::yes_no_cancel: return {{"Yes", 0}, {"No", 1}, {"Cancel", 2}};
    }
    // Reached only for a value outside the listed cases, which falls back to a lone OK.
    return {{"OK", 0}};
}

}  // namespace

Dialog make_message_box(DialogFont& font, std::string_view title, std::string_view text,
                        MessageBoxButtons buttons) {
    return make_message_box(font, title, text, MessageBoxStyle{.buttons = buttons});
}

Dialog make_message_box(DialogFont& font, std::string_view title, std::string_view text,
                        const MessageBoxStyle& style) {
    const std::vector<PlannedButton> row = message_buttons(style.buttons);
    constexpr int wrap_width = 480;
    std::vector<std::string> lines = font.wrap(text, wrap_width);
    int text_width = 0;
    // The box width follows the widest wrapped line, not the wrap limit.
    for (const std::string& line : lines) text_width = std::max(text_width, font.width(line));
    const int shown_lines = std::min(static_cast<int>(lines.size()), max_message_lines);
    // Text longer than 24 lines shows 24 and scrolls, and the box then widens by twice the thumb
    // width to make room for the thumb.
    const bool scrolls = static_cast<int>(lines.size()) > shown_lines;
    const int box_width = text_width + 2 * TextBox::padding + (scrolls ? 2 * TextBox::thumb_width : 0);
    const int box_height = shown_lines * font.line_height() + 2 * TextBox::padding;
    const int buttons_width = row_width(font, row);
    const bool marked = style.icon != MessageBoxIcon::none;
    // The mark is a square of at least 24 pixels, else a line height plus 8, and the text starts
    // one margin to its right.
    const int mark_side = marked ? std::max(24, font.line_height() + 8) : 0;
    const int text_x = margin + (marked ? mark_side + margin : 0);
    // The inner width is the largest of the text's extent, the button row and 200 pixels. The text
    // box then takes whatever is left right of the mark.
    const int inner_width = std::max({box_width + text_x - margin, buttons_width, 200});

    // The button row sits below the taller of the text box and the mark.
    const int buttons_y = margin + std::max(box_height, mark_side) + text_to_buttons;
    Dialog dialog(std::string(title), inner_width + 2 * margin, buttons_y + button_height(font) + margin);
    if (marked) dialog.add(std::make_unique<MessageMark>(Rect{margin, margin, mark_side, mark_side}, style.icon));
    dialog.add(std::make_unique<TextBox>(Rect{text_x, margin, inner_width - (text_x - margin), box_height},
                                         std::move(lines), font.line_height(), false));
    const std::vector<Button*> added =
        add_row(dialog, font, row, margin + (inner_width - buttons_width) / 2, buttons_y);
    // An out-of-range default_button is clamped to the first or last button.
    const std::size_t chosen = static_cast<std::size_t>(std::clamp(style.default_button, 0, static_cast<int>(added.size()) - 1));
    dialog.set_default(*added[chosen]);
    // Dismissing answers like the last button: Cancel where there is one, otherwise No or OK.
    dialog.set_dismiss_answer(row.back().answer);
    return dialog;
}

Dialog make_input_dialog(DialogFont& font, const InputDialogRequest& request) {
    constexpr int inner_width = 280;
    std::vector<std::string> lines = font.wrap(request.text, inner_width - 2 * TextBox::padding);
    if (lines.size() > 2) lines.resize(2);  // the text has room for two lines, as the field's label
    // The label is always two lines tall, even for shorter text, so the field sits at the same
    // height in every input dialog.
    const int text_height = 2 * font.line_height() + 2 * TextBox::padding;
    const int field_y = margin + text_height + 6;
    const int field_height = font.line_height() + 2 * TextField::padding + 2;
    const int button_y = field_y + field_height + text_to_buttons;
    const PlannedButton ok{"OK", input_dialog_ok};
    Dialog dialog(request.caption, inner_width + 2 * margin, button_y + button_height(font) + margin);
    dialog.add(std::make_unique<TextBox>(Rect{margin, margin, inner_width, text_height}, std::move(lines),
                                         font.line_height(), false));
    TextField& field = dialog.add(std::make_unique<TextField>(Rect{margin, field_y, inner_width, field_height},
                                                              request.initial, request.max_bytes));
    const std::vector<Button*> added =
        add_row(dialog, font, {ok}, margin + (inner_width - button_width(font, ok)) / 2, button_y);
    // OK is the default and the field starts with the focus. The field claims no Enter key, so
    // Enter can reach the default button.
    dialog.set_default(*added.front());
    dialog.set_focus(field);
    return dialog;
}

const TextField* input_dialog_field(const Dialog& dialog) {
    // Returns the first TextField among the dialog's widgets, or nullptr for a dialog built
    // without one.
    for (const auto& widget : dialog.widgets()) {
        if (const auto* field = dynamic_cast<const TextField*>(widget.get())) return field;
    }
    return nullptr;
}

Dialog make_error_dialog(DialogFont& font, std::string_view title, std::string_view text, EditButton edit) {
    std::vector<PlannedButton> row;
    // Edit is left out when hidden and disabled unless enabled, and Close always comes last.
    if (edit != EditButton::hidden) row.push_back({"Edit", error_dialog_edit, edit == EditButton::enabled});
    row.push_back({"Close", error_dialog_close});

    // Text wraps at 440 - 8 - 12 = 420 pixels, which leaves room for the thumb, so the box keeps
    // its width whether or not the text scrolls.
    const int wrap_width = error_box_width - 2 * TextBox::padding - 2 * TextBox::thumb_width;
    std::vector<std::string> lines = font.wrap(text, wrap_width);
    // The box shows between 8 and 20 lines: short text still gets an 8-line box, and longer text
    // scrolls.
    const int shown_lines = std::clamp(static_cast<int>(lines.size()), error_min_lines, error_max_lines);
    const int box_height = shown_lines * font.line_height() + 2 * TextBox::padding;
    // The buttons sit four pixels closer to the framed box than in a message box.
    const int buttons_y = margin + box_height + text_to_buttons - 4;
    const int inner_width = std::max(error_box_width, row_width(font, row));

    Dialog dialog(std::string(title), inner_width + 2 * margin, buttons_y + button_height(font) + margin);
    dialog.add(std::make_unique<TextBox>(Rect{margin, margin, inner_width, box_height}, std::move(lines),
                                         font.line_height(), true));
    const std::vector<Button*> added =
        add_row(dialog, font, row, margin + inner_width - row_width(font, row), buttons_y);
    // Enter presses Edit only when it is enabled, otherwise Close, and dismissing always answers
    // Close.
    dialog.set_default(edit == EditButton::enabled ? *added.front() : *added.back());
    dialog.set_dismiss_answer(error_dialog_close);
    return dialog;
}

}  // namespace nv::host
