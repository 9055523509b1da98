// The dialogs a host shows for the engine: the message box of scripts and notices, and the
// error dialog. Answers are those of the Host interface.
#pragma once

#include <string_view>

#include "host/dialogs/dialog.h"
#include "host/host.h"

namespace nv::host {

class DialogFont;

// Height of dialog text in pixels: about 12 points, larger than the system dialog's 9 so that
// Japanese stays legible.
constexpr int dialog_text_height = 16;

// Answers of the error dialog.
constexpr int error_dialog_close = 0;
constexpr int error_dialog_edit = 1;

// The text over a row of buttons, answered 0, 1, 2 in button order; the first is the default.
// Closing it without a button answers Cancel where there is one, else the last button ("No"
// is the safe reading of a question that was not answered).
Dialog make_message_box(DialogFont& font, std::string_view title, std::string_view text,
                        MessageBoxButtons buttons);

// A script's message box: as above, with the default button and a mark left of the text.
Dialog make_message_box(DialogFont& font, std::string_view title, std::string_view text,
                        const MessageBoxStyle& style);

// Answer of the input dialog's OK button, its only way out (no dismiss answer: Escape and the
// close box do nothing). The entered text is the TextField's value.
constexpr int input_dialog_ok = 0;
Dialog make_input_dialog(DialogFont& font, const InputDialogRequest& request);
// The field of a dialog made by make_input_dialog.
const TextField* input_dialog_field(const Dialog& dialog);

// The report in a framed text box with Close and, as asked, an Edit button at the bottom
// right. An enabled Edit button is the default; Escape and the close box mean Close.
Dialog make_error_dialog(DialogFont& font, std::string_view title, std::string_view text, EditButton edit);

}  // namespace nv::host
