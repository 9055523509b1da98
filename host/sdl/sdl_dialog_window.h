// One of the engine's own dialogs (host/dialogs) in an SDL window of its own, drawn by SDL's
// software renderer from the dialog's canvas.
//
// A window of its own rather than a picture over the game: dialogs come before the main window
// exists (start-up errors) and while it is hidden, the game's last frame stays as it was, and
// the window system treats it as a dialog (title bar, stacking, modal for the main window).
#pragma once

#include <cstdint>
#include <vector>

#include "host/dialogs/dialog.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

namespace nv::host {

class DialogFont;

class SdlDialogWindow {
public:
    // Opens the window hidden, centred over `owner` when that is shown (and modal for it), else
    // on the screen. Call on the thread that started SDL.
    SdlDialogWindow(Dialog& dialog, DialogFont& font, SDL_Window* owner);
    ~SdlDialogWindow();
    SdlDialogWindow(const SdlDialogWindow&) = delete;
    SdlDialogWindow& operator=(const SdlDialogWindow&) = delete;

    // False when the window could not be made; the dialog cannot be shown then.
    bool is_open() const { return texture_ != nullptr; }
    std::uint32_t window_id() const;
    SDL_Window* window() const { return window_; }
    // Where the dialog's pixel (0, 0) is on the screen.
    void screen_position(int& x, int& y) const;

    // Shows the window and gives it the keyboard.
    void show();
    // Passes an SDL event addressed to this window to the dialog; false for other events.
    bool handle(const SDL_Event& event);
    // Paints the dialog again when it changed or was uncovered, and shows it.
    void present();
    // The pixels the window shows, 0xFFRRGGBB rows; false when they cannot be read.
    bool read_back(std::vector<std::uint32_t>& pixels, int& width, int& height);

private:
    void touch(bool changed) { dirty_ = dirty_ || changed; }

    Dialog& dialog_;
    DialogFont& font_;
    SDL_Window* owner_ = nullptr;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    bool dirty_ = true;
    bool had_focus_ = false;
    int mouse_x_ = -1;
    int mouse_y_ = -1;
};

}  // namespace nv::host
