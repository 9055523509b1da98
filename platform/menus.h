// The menu commands of scripts: menu_item (48), popup_menu (49), menu_delete (50), menu_query
// (51) and tray_icon (82), and the building of menu sets from the menu tree.
#pragma once

#include <string>

#include "script/commands/commands.h"

namespace nv {

struct Engine;
struct TreeNode;

void install_menu_handlers(HandlerTable& table);

// The folder relative menu paths start from (string system variable 96, "M0" at first).
std::string current_menu_folder(Engine& e);

// Destroys the menus a set holds.
void destroy_menu_set(Engine& e, int set);
// Builds a set from the children of a folder of the menu tree, in their order: set 0 as the
// menu bar, sets 1 and 2 below their holder menu. False when the 127-menu limit stopped the
// build; the menus made so far stay.
bool build_menu_set(Engine& e, int set, TreeNode& folder);

// Takes the notification-area icon away (when the main window goes).
void remove_tray_icon(Engine& e);

}  // namespace nv
