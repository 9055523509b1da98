// The menus of scripts: the records of the menu tree, the three menu sets built from it (the
// menu bar, the popup menu, the notification-area icon's menu), the popup waiting to open, the
// menus open on the screen, and the notification-area icon.
//
// The desktop offers the engine no menus of its own, so they are drawn by the engine over the
// main window's frame (the popups) and in the menu band or the menu-bar window (the bar).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/object_tree.h"

namespace nv {

namespace host {
class DialogFont;
}

// What hangs on each node of the menu tree.
struct MenuItemRecord final : NodeRecord {
    static constexpr std::size_t caption_limit = 260;

    std::string caption;        // Shift-JIS; empty: a separator
    std::int8_t shown = 1;      // 0: left out of built menus
    std::int16_t enabled = 256; // 0: greyed and not chosen
    std::int8_t checked = 0;    // 1: a check mark
    std::int64_t command = 0;   // the low 32 bits identify the item when chosen
};

// One item of a built menu.
struct BuiltMenuItem {
    std::string caption;         // Shift-JIS
    bool separator = false;
    bool greyed = false;
    bool checked = false;
    std::uint32_t command = 0;
    int submenu = -1;            // the entry of its submenu in the same set, or -1
};

struct BuiltMenu {
    std::vector<BuiltMenuItem> items;
};

// A menu set: a table of at most 128 menus, built by one command from a folder of the tree.
// Set 0 holds the menu bar in entry 0. Sets 1 and 2 hold a holder menu in entry 0 whose single
// item leads to entry 1, the popup that is shown.
constexpr int menu_set_count = 3;
constexpr int menu_table_size = 128;
constexpr int menu_bar_set = 0, popup_set = 1, tray_set = 2;

struct MenuSet {
    std::vector<BuiltMenu> menus;  // by table entry; empty when the set holds none
};

// A popup waiting for the end of the frame step to open: its set (0: none) and where, in the
// main window's client coordinates.
struct PopupRequest {
    int set = 0;
    int x = 0;
    int y = 0;
};

// One menu open on the screen.
struct OpenMenu {
    int set = 0;
    int entry = 0;        // of the set's table
    int x = 0;            // top-left in the main window's client coordinates
    int y = 0;
    int highlighted = -1; // item index
};

// The menus open on the screen while the player chooses: a popup and its open submenus, or a
// menu of the bar. While they are open the game's scripts wait, as they would for the modal
// menu loop of a window system.
struct MenuTracking {
    bool active = false;
    std::vector<OpenMenu> open;   // the first is the popup or the bar's menu; submenus follow
    int bar_item = -1;            // the bar's item whose menu is open, or -1
    bool armed = false;           // the pointer moved or a button went down since opening:
                                  // a release chooses only then
    bool needs_drawing = false;
};

struct TrayIconState {
    bool shown = false;
    std::string tooltip;          // Shift-JIS, the last text given (at most 127 bytes are shown)
    bool layer_icon = false;      // the icon is made from a layer (else the program's icon)
    std::vector<std::uint8_t> icon_pixels;  // 16 x 16 BGRA rows of the layer icon
    int additions = 0;            // times the icon was added to the notification area
    int modifications = 0;        // times it was changed there
};

struct MenuState {
    MenuState();
    ~MenuState();

    std::array<MenuSet, menu_set_count> sets;
    int counter = 0;              // the next table entry while a set is built
    PopupRequest popup;
    MenuTracking tracking;
    TrayIconState tray;
    bool bar_needs_drawing = false;
    int bar_hot_item = -1;        // the bar's item under the pointer
    // The face menus are drawn with, opened on first use.
    std::unique_ptr<host::DialogFont> font;
    bool font_tried = false;
};

}  // namespace nv
