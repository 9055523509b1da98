// Message boxes and the error dialog of the SDL host: the engine's own dialogs, run modally in a
// window of their own on the SDL thread.
#include <SDL.h>

#include <cstdio>
#include <vector>

#include "host/dialogs/dialog_font.h"
#include "host/dialogs/standard_dialogs.h"
#include "host/encoding.h"
#include "host/font_rasteriser.h"
#include "host/sdl/sdl_dialog_window.h"
#include "host/sdl/sdl_host.h"
#include "host/termination_signals.h"

namespace nv::host {

namespace {

// How long the modal loop sleeps at most between its checks of the termination signal.
constexpr int modal_wait_ms = 50;

// True when every byte is below 0x80, and for empty text; such Shift JIS text is the same bytes in
// UTF-8.
bool is_ascii(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

// Without a font for the engine's own dialog: SDL's message box where its X core fonts draw the
// text right (plain ASCII), else the terminal. The answer of the button chosen, if any.
std::optional<int> show_fallback(SDL_Window* window, std::string_view title, std::string_view text,
                                 const std::vector<const char*>& captions, int dismissed) {
    const std::string utf8_title = sjis_to_utf8(title);
    const std::string utf8_text = sjis_to_utf8(text);
    // A non-ASCII title or text skips SDL's message box and goes straight to the terminal.
    if (is_ascii(title) && is_ascii(text)) {
        std::vector<SDL_MessageBoxButtonData> buttons;
        for (std::size_t i = 0; i < captions.size(); ++i) {
            Uint32 flags = 0;
            // Button ids equal their caption index, so the id chosen is the answer. With Yes, No,
            // Cancel and dismissed 2, Return picks Yes (0) and Escape picks Cancel (2).
            if (i == 0) flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
            if (static_cast<int>(i) == dismissed) flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
            buttons.push_back({flags, static_cast<int>(i), captions[i]});
        }
        SDL_Window* owner = window != nullptr && (SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN) != 0 ? window : nullptr;
        const SDL_MessageBoxData box{SDL_MESSAGEBOX_INFORMATION | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT,
                                     owner, utf8_title.c_str(), utf8_text.c_str(),
                                     static_cast<int>(buttons.size()), buttons.data(), nullptr};
        int chosen = -1;
        // When SDL_ShowMessageBox fails, the text still goes to the terminal; a chosen of -1
        // (closed without a button) gives nullopt, which callers turn into the dismissed answer.
        if (SDL_ShowMessageBox(&box, &chosen) == 0) return chosen >= 0 ? std::optional<int>(chosen) : std::nullopt;
    }
    std::fprintf(stderr, "nerivo: cannot show a dialog (no usable font):\n%s\n%s\n", utf8_title.c_str(),
                 utf8_text.c_str());
    return std::nullopt;
}

// The answer of a box closed without a button: the index of the last caption in message_captions,
// so OK, Cancel, No or Cancel.
int dismissed_message_answer(MessageBoxButtons buttons) {
    switch (buttons) {
    case MessageBoxButtons::ok: return 0;
    case MessageBoxButtons::ok_cancel:
    case MessageBoxButtons::yes_no: return 1;
    case MessageBoxButtons::yes_no_cancel: return 2;
    }
    return 0;
}

std::vector<const char*> message_captions(MessageBoxButtons buttons) {
    switch (buttons) {
    case MessageBoxButtons::ok: return {"OK"};
    case MessageBoxButtons::ok_cancel: return {"OK", "Cancel"};
    case MessageBoxButtons::yes_no: return {"Yes", "No"};
    case MessageBoxButtons::yes_no_cancel: return {"Yes", "No", "Cancel"};
    }
    return {"OK"};
}

}  // namespace

MessageBoxAnswer SdlHost::message_box(std::string_view title, std::string_view text,
                                      MessageBoxButtons buttons) {
    std::optional<int> answer = show_dialog(
        [&](DialogFont& font) { return make_message_box(font, title, text, buttons); });
    // The fallback runs only when no dialog font could be opened; when the font exists but the
    // window could not be made, the answer stays empty and becomes the dismissed answer.
    if (!answer && dialog_font() == nullptr) {
        answer = show_fallback(windows_[0].window, title, text, message_captions(buttons), dismissed_message_answer(buttons));
    }
    const int chosen = answer.value_or(dismissed_message_answer(buttons));
    // Each answer is recorded, a dismissal included.
    recorder_.record_answer(chosen);
    return chosen;
}

MessageBoxAnswer SdlHost::script_message_box(std::string_view title, std::string_view text,
                                             const MessageBoxStyle& style) {
    std::optional<int> answer = show_dialog(
        [&](DialogFont& font) { return make_message_box(font, title, text, style); });
    if (!answer && dialog_font() == nullptr) {
        answer = show_fallback(windows_[0].window, title, text, message_captions(style.buttons),
                               dismissed_message_answer(style.buttons));
    }
    const int chosen = answer.value_or(dismissed_message_answer(style.buttons));
    recorder_.record_answer(chosen);
    return chosen;
}

// Runs entirely on the SDL thread and has no fallback, so without a font the result is nullopt.
// Text comes back only when the dialog ends with input_dialog_ok and has a field; it is returned
// in Shift JIS and recorded in UTF-8.
std::optional<std::string> SdlHost::input_dialog(const InputDialogRequest& request) {
    std::optional<std::string> entered;
    on_sdl([&] {
        DialogFont* font = dialog_font();
        if (font == nullptr) return;
        Dialog dialog = make_input_dialog(*font, request);
        if (run_modal(dialog, *font) != input_dialog_ok) return;
        if (const TextField* field = input_dialog_field(dialog)) entered = field->value();
    });
    if (entered) recorder_.record_typed_text(sjis_to_utf8(*entered));
    return entered;
}

ErrorDialogResult SdlHost::error_dialog(std::string_view title, std::string_view text,
                                        EditButton edit) {
    std::optional<int> answer = show_dialog(
        [&](DialogFont& font) { return make_error_dialog(font, title, text, edit); });
    if (!answer && dialog_font() == nullptr) {
        // The fallback has no disabled buttons: only an enabled Edit button is offered.
        if (edit == EditButton::enabled) {
            const std::optional<int> chosen = show_fallback(windows_[0].window, title, text, {"Edit", "Close"}, 1);
            // Only button 0 is Edit; Close, or no answer at all, counts as closing.
            answer = chosen == 0 ? error_dialog_edit : error_dialog_close;
        } else {
            // The answer is ignored, since Close is the only choice.
            show_fallback(windows_[0].window, title, text, {"Close"}, 0);
        }
    }
    // An empty answer also ends up as closed.
    return answer == error_dialog_edit ? ErrorDialogResult::edit_requested : ErrorDialogResult::closed;
}

// Tried once: a failure is not retried, so later calls return null at once. The rasteriser is kept
// in a member next to the font opened from it.
DialogFont* SdlHost::dialog_font() {
    if (!dialog_font_tried_) {
        dialog_font_tried_ = true;
        dialog_fonts_ = make_system_font_rasteriser();
        dialog_font_ = DialogFont::open(*dialog_fonts_, dialog_text_height);
    }
    return dialog_font_.get();
}

std::optional<int> SdlHost::show_dialog(const std::function<Dialog(DialogFont&)>& make) {
    std::optional<int> answer;
    // Another thread's dialog waits for the SDL thread's next poll_event or main_thread_pause.
    on_sdl([&] {
        DialogFont* font = dialog_font();
        if (font == nullptr) return;
        // The dialog is built on the SDL thread, where the font lives, not by the caller.
        Dialog dialog = make(*font);
        answer = run_modal(dialog, *font);
    });
    return answer;
}

// On the SDL thread it also runs queued requests, such as another thread's dialog, and draws
// waiting frames; on any thread it then sleeps 1 ms.
void SdlHost::main_thread_pause() {
    if (on_sdl_thread()) {
        run_requests();
        draw_pending_frames();
    }
    sleep_ms(1);
}

void SdlHost::set_dialog_observer(std::function<void(SdlDialogWindow&)> observer) {
    dialog_observer_ = std::move(observer);
}

std::optional<int> SdlHost::run_modal(Dialog& dialog, DialogFont& font) {
    // Owned by this call, so the window closes when the loop ends, before held events are pushed
    // back.
    SdlDialogWindow window(dialog, font, windows_[0].window);
    if (!window.is_open()) {
        std::fprintf(stderr, "nerivo: cannot open a dialog window: %s\n", SDL_GetError());
        return std::nullopt;
    }
    // The player needs the pointer to answer, even where the game hides it.
    const int cursor_shown = SDL_ShowCursor(SDL_QUERY);
    SDL_ShowCursor(SDL_ENABLE);
    window.show();
    std::vector<SDL_Event> held;
    // Each turn repaints if dirty, lets the observer see the window, waits up to modal_wait_ms for
    // one event, then drains every queued event without waiting until the dialog closes.
    while (!dialog.closed()) {
        if (termination_signal() != 0) {
            dialog.force_close();
            break;
        }
        window.present();
        if (dialog_observer_) dialog_observer_(window);
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, modal_wait_ms) == 0) continue;
        do {
            // The desktop session is ending: the main loop sees the quit once the dialog is gone.
            if (event.type == SDL_QUIT) dialog.force_close();
            // Events not meant for the dialog are dropped or kept by hold_while_modal.
            if (!window.handle(event)) hold_while_modal(event, held);
        } while (!dialog.closed() && SDL_PollEvent(&event) != 0);
    }
    SDL_ShowCursor(cursor_shown);
    // Kept events go back to SDL's queue in the order they arrived, so the main loop sees them, a
    // quit included, once the dialog is gone.
    for (SDL_Event& event : held) SDL_PushEvent(&event);
    return dialog.answer();
}

// Input is dropped, and so is a close request for a known game window; an exposed game window is
// drawn again at once and the event dropped. Everything else is kept for later.
void SdlHost::hold_while_modal(const SDL_Event& event, std::vector<SDL_Event>& held) {
    switch (event.type) {
    // The game's window takes no input while the dialog is up, as an owner of a modal dialog.
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
    case SDL_TEXTEDITING:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
        return;
    case SDL_WINDOWEVENT:
        if (const int number = window_number(event.window.windowID); number >= 0) {
            HostWindow& w = windows_[static_cast<std::size_t>(number)];
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) return;
            if (event.window.event == SDL_WINDOWEVENT_EXPOSED) {
                show_again(w);
                return;
            }
        }
        break;
    default:
        break;
    }
    held.push_back(event);
}

}  // namespace nv::host
