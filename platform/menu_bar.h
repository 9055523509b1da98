// Where the menu bar of menu set 0 goes: in a window, a band of menu_bar_height rows above the
// main window's client area; in full screen, the menu-bar window, a borderless window as wide
// as the display at its top, shown while the pointer is within the top menu_bar_height rows.
//
// The menus themselves (their items, drawing and clicks) belong to the menu commands; they
// draw the band with Host::present_menu_band(main_window, ...) and the menu-bar window with
// Host::present(menu_bar_window, ...), and hear of a new place through menu_bar.place.
#pragma once

namespace nv {

struct Engine;

constexpr int menu_bar_height = 20;

enum class MenuBarPlace { none, main_window_band, menu_bar_window };

struct MenuBarState {
    MenuBarPlace place = MenuBarPlace::none;
    bool window_created = false;  // the menu-bar window exists (made at start-up)
    bool window_shown = false;
    int width = 0;                // the menu bar's width in pixels where it is now
};

// Makes the menu-bar window (hidden) at start-up, and removes it at shutdown.
void create_menu_bar_window(Engine& e);
void destroy_menu_bar_window(Engine& e);

// Puts the menu bar where the main window's display wants it: the band in a window, the
// menu-bar window in full screen; nowhere while the main window has no menu path.
void attach_menu_bar(Engine& e);
// Takes it away from wherever it is.
void detach_menu_bar(Engine& e);

}  // namespace nv
