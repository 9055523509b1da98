// Message boxes and the error dialog of the SDL host, as SDL message boxes.
#include <SDL.h>

#include <cstdio>
#include <vector>

#include "host/encoding.h"
#include "host/sdl/sdl_host.h"

namespace nv::host {

namespace {

constexpr Uint32 return_key = SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
constexpr Uint32 escape_key = SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;

// Button ids are the answer indices; captions are English so that they read under any X font.
std::vector<SDL_MessageBoxButtonData> buttons_of(MessageBoxButtons buttons) {
    switch (buttons) {
    case MessageBoxButtons::ok:
        return {{return_key | escape_key, 0, "OK"}};
    case MessageBoxButtons::ok_cancel:
        return {{return_key, 0, "OK"}, {escape_key, 1, "Cancel"}};
    case MessageBoxButtons::yes_no:
        return {{return_key, 0, "Yes"}, {0, 1, "No"}};
    case MessageBoxButtons::yes_no_cancel:
        return {{return_key, 0, "Yes"}, {0, 1, "No"}, {escape_key, 2, "Cancel"}};
    }
    return {{return_key | escape_key, 0, "OK"}};
}

// The answer of a box closed without a button: its Escape button, else its last one (for
// Yes/No, "No" is the safe reading of a dismissed question).
int dismissed_answer(const std::vector<SDL_MessageBoxButtonData>& buttons) {
    for (const SDL_MessageBoxButtonData& b : buttons) {
        if ((b.flags & escape_key) != 0) return b.buttonid;
    }
    return buttons.back().buttonid;
}

void print_unshown(const std::string& title, const std::string& text) {
    std::fprintf(stderr, "nerivo: cannot show a message box (%s):\n%s\n%s\n", SDL_GetError(),
                 title.c_str(), text.c_str());
}

constexpr int closed_without_button = -1;
constexpr int not_shown = -2;

// Shows a modal box; the id of the chosen button, closed_without_button or not_shown.
int show_box(SDL_Window* window, Uint32 kind, const std::string& title, const std::string& text,
             const std::vector<SDL_MessageBoxButtonData>& buttons) {
    // A hidden window makes a poor owner: window managers may hide its dialogs with it.
    SDL_Window* owner =
        window != nullptr && (SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN) != 0 ? window : nullptr;
    const SDL_MessageBoxData box{kind | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT,
                                 owner,
                                 title.c_str(),
                                 text.c_str(),
                                 static_cast<int>(buttons.size()),
                                 buttons.data(),
                                 nullptr};
    int chosen = closed_without_button;
    if (SDL_ShowMessageBox(&box, &chosen) != 0) return not_shown;
    return chosen;
}

}  // namespace

MessageBoxAnswer SdlHost::message_box(std::string_view title, std::string_view text,
                                      MessageBoxButtons buttons) {
    const std::vector<SDL_MessageBoxButtonData> choices = buttons_of(buttons);
    const std::string utf8_title = sjis_to_utf8(title);
    const std::string utf8_text = sjis_to_utf8(text);
    const int chosen = show_box(window_, SDL_MESSAGEBOX_INFORMATION, utf8_title, utf8_text, choices);
    if (chosen == not_shown) {
        print_unshown(utf8_title, utf8_text);
        return 0;
    }
    return chosen == closed_without_button ? dismissed_answer(choices) : chosen;
}

ErrorDialogResult SdlHost::error_dialog(std::string_view title, std::string_view text,
                                        EditButton edit) {
    constexpr int close_id = 0, edit_id = 1;
    // SDL message boxes cannot disable a button, so a disabled Edit button (no script position
    // to open) is left out just like a hidden one. An enabled one takes the Return key.
    std::vector<SDL_MessageBoxButtonData> choices;
    if (edit == EditButton::enabled) {
        choices = {{return_key, edit_id, "Edit"}, {escape_key, close_id, "Close"}};
    } else {
        choices = {{return_key | escape_key, close_id, "Close"}};
    }
    const std::string utf8_title = sjis_to_utf8(title);
    const std::string utf8_text = sjis_to_utf8(text);
    const int chosen = show_box(window_, SDL_MESSAGEBOX_ERROR, utf8_title, utf8_text, choices);
    if (chosen == not_shown) print_unshown(utf8_title, utf8_text);
    return chosen == edit_id ? ErrorDialogResult::edit_requested : ErrorDialogResult::closed;
}

}  // namespace nv::host
