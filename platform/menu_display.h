// The engine's own menus on the screen: the menu bar of set 0, drawn in the main window's menu
// band (or the menu-bar window in full screen), and the popup menus drawn over the main
// window's frame, with the player's mouse and keys choosing from them.
//
// While a menu is open the game waits, as a game does while a window system runs its modal menu
// loop: the frame step only draws the menus. The chosen command becomes the last menu command
// (system variable 97); a popup closed without a choice gives 0.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/dialogs/dialog_canvas.h"

namespace nv {

struct Engine;
struct BuiltMenu;

// Asks for the popup of a set to open at the end of the frame step, at the pointer.
void request_popup_at_pointer(Engine& e, int set);

// Opens entry 1 of a set at (x, y), client coordinates of the main window. Nothing opens for an
// empty menu: it is closed at once without a choice.
void open_popup_menu(Engine& e, int set, int x, int y);

// Draws the menu bar where it is now (the band or the menu-bar window).
void draw_menu_bar(Engine& e);

// Where a built menu's items lie when it is shown with its top-left at (x, y): its outline and
// each item's rectangle, for drawing and for finding the item under the pointer.
struct MenuBox {
    host::Rect outline;
    std::vector<host::Rect> items;
};
MenuBox menu_box(Engine& e, const BuiltMenu& menu, int x, int y);

// The bar's items laid out from the left edge of the bar, in bar coordinates.
std::vector<host::Rect> menu_bar_items(Engine& e);

}  // namespace nv
