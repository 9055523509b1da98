#include "platform/menu_bar.h"

#include <mutex>

#include "engine/engine.h"
#include "engine/subsystems.h"
#include "graphics/layer_tree.h"
#include "host/host.h"
#include "platform/menu_display.h"
#include "platform/menus.h"

namespace nv {

namespace {

// The bar's items and highlight change on the main thread in background script mode; the
// host calls that draw it only hand the picture on, so they may run under the engine lock.
void drawn_menu_bar(Engine& e) {
    std::lock_guard<std::mutex> guard(e.engine_lock);
    draw_menu_bar(e);
}

}  // namespace

void create_menu_bar_window(Engine& e) {
    host::WindowDescription description;
    description.title = " ";
    description.class_name = "nvMncl";
    description.width = std::max(1, e.windows[0].screen_width);
    description.height = menu_bar_height;
    description.centred = false;
    description.style = host::WindowStyle{.framed = false, .resizable = false, .topmost = true, .tool_window = true};
    e.menu_bar.window_created = e.host.create_window(host::menu_bar_window, description);
}

void destroy_menu_bar_window(Engine& e) {
    if (!e.menu_bar.window_created) return;
    e.host.destroy_window(host::menu_bar_window);
    e.menu_bar.window_created = false;
    e.menu_bar.window_shown = false;
}

void detach_menu_bar(Engine& e) {
    MenuBarState& m = e.menu_bar;
    if (m.place == MenuBarPlace::main_window_band) e.host.set_menu_band(0, 0);
    if (m.window_shown) {
        e.host.show_window(host::menu_bar_window, false);
        m.window_shown = false;
    }
    m.place = MenuBarPlace::none;
    m.width = 0;
}

void attach_menu_bar(Engine& e) {
    detach_menu_bar(e);
    const WindowRecord& main = e.windows[0];
    if (!main.created || main.menu_path.empty()) return;
    // The bar is built anew from the menu tree each time it is put in place.
    TreeNode* folder = e.trees.menus != nullptr ? find_node(*e.trees.menus, main.menu_path, NodeKind::any) : nullptr;
    if (folder == nullptr) return;
    build_menu_set(e, menu_bar_set, *folder);
    e.menus.bar_needs_drawing = true;
    MenuBarState& m = e.menu_bar;
    if (e.display.full_screen) {
        if (!m.window_created) return;
        // As wide as the display, at the top of the main window's monitor.
        const auto index = static_cast<std::size_t>(e.display.monitor);
        if (index < e.display.monitors.size()) {
            const host::Monitor& monitor = e.display.monitors[index];
            e.host.set_window_position(host::menu_bar_window, monitor.x, monitor.y);
        }
        e.host.set_window_client_size(host::menu_bar_window, e.display.display_width, menu_bar_height);
        m.place = MenuBarPlace::menu_bar_window;
        m.width = e.display.display_width;
    } else {
        e.host.set_menu_band(0, menu_bar_height);
        m.place = MenuBarPlace::main_window_band;
        m.width = main.client_width;
    }
}

// Full screen: the menu-bar window shows while the pointer is within the top rows of the main
// window, and goes away when it leaves them (the frame under it is drawn again).
void update_menu_bar(Engine& e) {
    MenuBarState& m = e.menu_bar;
    if (e.menus.bar_needs_drawing && m.place == MenuBarPlace::main_window_band) drawn_menu_bar(e);
    if (m.place != MenuBarPlace::menu_bar_window) return;
    const host::MouseState pointer = e.host.mouse(0);
    const bool wanted = pointer.x >= 0 && pointer.x < e.display.display_width && pointer.y >= 0 &&
                        pointer.y < menu_bar_height;
    if (wanted == m.window_shown) {
        if (wanted && e.menus.bar_needs_drawing) drawn_menu_bar(e);
        return;
    }
    e.host.show_window(host::menu_bar_window, wanted);
    m.window_shown = wanted;
    if (wanted) drawn_menu_bar(e);
    if (!wanted && e.windows[0].display_folder != nullptr) mark_folder_changed(*e.windows[0].display_folder);
}

}  // namespace nv
