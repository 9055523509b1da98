/*
 * Shows a Dialog in an SDL window of its own, drawn by a software renderer through one streaming
 * ARGB texture the size of the dialog. The constructor makes the window hidden and places it over
 * a shown owner; show makes it modal, raises it and asks for the keyboard. handle turns SDL events
 * carrying this window's id into the dialog's calls and marks the window dirty whenever the dialog
 * reports a change. present repaints the whole dialog only while dirty, and the destructor hands
 * the keyboard back to the owner before freeing texture, renderer and window.
 */
#include "host/sdl/sdl_dialog_window.h"

#include <SDL.h>

#include <algorithm>
#include <optional>

#include "host/dialogs/dialog_font.h"
#include "host/dialogs/standard_dialogs.h"
#include "host/encoding.h"

namespace nv::host {

namespace {

// Matches by keycode (the symbol in the active layout), not by scancode. Keys not listed give
// nullopt, which handle still consumes. Keypad Enter acts as Enter, and Tab with either Shift
// becomes back_tab.
std::optional<DialogKey> dialog_key(const SDL_KeyboardEvent& key) {
    switch (key.keysym.sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return DialogKey::enter;
    case SDLK_ESCAPE: return DialogKey::escape;
    case SDLK_TAB: return (key.keysym.mod & KMOD_SHIFT) != 0 ? DialogKey::back_tab : DialogKey::tab;
    case SDLK_SPACE: return DialogKey::space;
    case SDLK_LEFT: return DialogKey::left;
    case SDLK_RIGHT: return DialogKey::right;
    case SDLK_UP: return DialogKey::up;
    case SDLK_DOWN: return DialogKey::down;
    case SDLK_PAGEUP: return DialogKey::page_up;
    case SDLK_PAGEDOWN: return DialogKey::page_down;
    case SDLK_HOME: return DialogKey::home;
    case SDLK_END: return DialogKey::end;
    case SDLK_BACKSPACE: return DialogKey::backspace;
    case SDLK_DELETE: return DialogKey::delete_key;
    default: return std::nullopt;
    }
}

// Keys that answer the dialog. Held down from before it opened, they must not answer it by
// their repeats.
bool answers(DialogKey key) { return key == DialogKey::enter || key == DialogKey::escape || key == DialogKey::space; }

}  // namespace

// Each step stops at the first failure and leaves the later handles null. is_open checks only the
// texture, so any failure leaves the window unusable, and the destructor frees whatever was made.
SdlDialogWindow::SdlDialogWindow(Dialog& dialog, DialogFont& font, SDL_Window* owner)
    : dialog_(dialog), font_(font) {
    // A hidden owner is ignored: the dialog is centred on the screen and is not made modal for it.
    if (owner != nullptr && (SDL_GetWindowFlags(owner) & SDL_WINDOW_SHOWN) != 0) owner_ = owner;
    int x = SDL_WINDOWPOS_CENTERED;
    int y = SDL_WINDOWPOS_CENTERED;
    if (owner_ != nullptr) {
        int ox = 0, oy = 0, ow = 0, oh = 0;
        SDL_GetWindowPosition(owner_, &ox, &oy);
        SDL_GetWindowSize(owner_, &ow, &oh);
        // Centres over the owner, clamped at 0. An owner at (100, 50) sized 640x480 with a 300x200
        // dialog gives (270, 190); a dialog wider than an owner at the screen's left edge stops at
        // 0 rather than going negative.
        x = std::max(0, ox + (ow - dialog.width()) / 2);
        y = std::max(0, oy + (oh - dialog.height()) / 2);
    }
    // Dialog titles are Shift JIS, while SDL takes UTF-8.
    const std::string title = sjis_to_utf8(dialog.title());
    window_ = SDL_CreateWindow(title.c_str(), x, y, dialog.width(), dialog.height(), SDL_WINDOW_HIDDEN);
    if (window_ == nullptr) return;
    // A small window that changes only on input needs no GPU, and the software renderer stays
    // out of the way of the main window's context.
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (renderer_ == nullptr) return;
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 dialog.width(), dialog.height());
    // No blending, so the alpha bytes of the canvas cannot change what is copied.
    if (texture_ != nullptr) SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
}

SdlDialogWindow::~SdlDialogWindow() {
    if (window_ != nullptr) {
        // The keyboard goes back to the window the dialog took it from.
        const bool focused = (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0;
        // Focus goes back only when the dialog has or once had the keyboard, so a dialog the
        // player never focused does not pull focus from another application.
        if (owner_ != nullptr && (focused || had_focus_)) SDL_SetWindowInputFocus(owner_);
    }
    // Textures belong to their renderer and the renderer to its window, hence this order.
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
}

std::uint32_t SdlDialogWindow::window_id() const { return window_ != nullptr ? SDL_GetWindowID(window_) : 0; }

void SdlDialogWindow::screen_position(int& x, int& y) const {
    x = y = 0;
    if (window_ != nullptr) SDL_GetWindowPosition(window_, &x, &y);
}

void SdlDialogWindow::show() {
    // Nothing to show when construction failed.
    if (!is_open()) return;
    if (owner_ != nullptr) SDL_SetWindowModalFor(window_, owner_);
    SDL_ShowWindow(window_);
    SDL_RaiseWindow(window_);
    // Window managers give a new dialog the keyboard; without one (or when one declines) it is
    // asked for, since Enter and Escape are how most players answer.
    SDL_SetWindowInputFocus(window_);
    // Typed text (and the input method's composition) for a dialog with an input field.
    if (input_dialog_field(dialog_) != nullptr) SDL_StartTextInput();
    present();
}

// Every event carrying this window's id returns true, even when the dialog ignores it (key-up,
// unlisted keys, other mouse buttons), so the caller never holds it back for the main window.
bool SdlDialogWindow::handle(const SDL_Event& event) {
    const std::uint32_t id = window_id();
    switch (event.type) {
    case SDL_WINDOWEVENT:
        if (event.window.windowID != id) return false;
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE: dialog_.dismiss(); break;
        case SDL_WINDOWEVENT_EXPOSED: dirty_ = true; break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: had_focus_ = true; break;
        // Leaving the window reports the pointer at (-1, -1), so whatever the dialog shows under
        // the pointer is cleared.
        case SDL_WINDOWEVENT_LEAVE: touch(dialog_.mouse_move(-1, -1)); break;
        default: break;
        }
        return true;
    case SDL_KEYDOWN: {
        if (event.key.windowID != id) return false;
        const std::optional<DialogKey> key = dialog_key(event.key);
        // A repeat of Enter, Escape or Space is dropped, so a key held down since before the
        // dialog opened cannot answer it; arrows, Backspace and the others still repeat.
        if (key && !(event.key.repeat != 0 && answers(*key))) touch(dialog_.key(*key));
        return true;
    }
    case SDL_KEYUP:
        return event.key.windowID == id;
    case SDL_TEXTINPUT:
        if (event.text.windowID != id) return false;
        // Typed text arrives as UTF-8 and reaches the dialog as Shift JIS.
        touch(dialog_.text(utf8_to_sjis(event.text.text)));
        return true;
    case SDL_TEXTEDITING:
        if (event.edit.windowID != id) return false;
        touch(dialog_.composition(utf8_to_sjis(event.edit.text)));
        return true;
    case SDL_MOUSEMOTION:
        if (event.motion.windowID != id) return false;
        // The position is kept because wheel events carry none of their own.
        mouse_x_ = event.motion.x;
        mouse_y_ = event.motion.y;
        touch(dialog_.mouse_move(mouse_x_, mouse_y_));
        return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (event.button.windowID != id) return false;
        mouse_x_ = event.button.x;
        mouse_y_ = event.button.y;
        if (event.button.button == SDL_BUTTON_LEFT) {
            touch(event.type == SDL_MOUSEBUTTONDOWN ? dialog_.mouse_down(mouse_x_, mouse_y_)
                                                    : dialog_.mouse_up(mouse_x_, mouse_y_));
        }
        return true;
    case SDL_MOUSEWHEEL: {
        if (event.wheel.windowID != id) return false;
        // With SDL_MOUSEWHEEL_FLIPPED the sign is turned back, so the same steps reach the dialog
        // either way.
        const int steps = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
        touch(dialog_.wheel(mouse_x_, mouse_y_, steps));
        return true;
    }
    default:
        return false;
    }
}

void SdlDialogWindow::present() {
    if (!is_open() || !dirty_) return;
    dirty_ = false;
    // A fresh canvas is painted in full and uploaded at 4 bytes a pixel for each repaint.
    Canvas canvas(dialog_.width(), dialog_.height());
    dialog_.paint(canvas, font_);
    SDL_UpdateTexture(texture_, nullptr, canvas.pixels().data(), canvas.width() * 4);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
}

bool SdlDialogWindow::read_back(std::vector<std::uint32_t>& pixels, int& width, int& height) {
    if (!is_open()) return false;
    width = dialog_.width();
    height = dialog_.height();
    pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    // Copies the texture again before reading, so the read shows the last uploaded canvas rather
    // than whatever the render target held after its last present.
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    return SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), width * 4) == 0;
}

}  // namespace nv::host
