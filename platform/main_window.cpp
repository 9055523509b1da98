// The window records and the main window.
#include "engine/engine.h"
#include "engine/subsystems.h"
#include "host/host.h"

namespace nv {

void init_window_records(Engine& e) {
    for (WindowRecord& w : e.windows) w = WindowRecord{};
}

bool create_main_window(Engine& e) {
    WindowRecord& w = e.windows[0];
    if (!e.host.create_window(w.title, w.client_width, w.client_height)) return false;
    w.created = true;
    return true;
}

void handle_window_event(Engine& e, const host::Event& event) {
    switch (event.kind) {
    case host::EventKind::close_requested:
    case host::EventKind::stop:
    case host::EventKind::terminate:
        issue_quit_request();
        break;
    case host::EventKind::raise_requested:
        e.host.raise_window();
        break;
    default:
        break;
    }
}

void create_menu_tree(Engine& e) {
    e.trees.menus = std::make_unique<TreeNode>();
    e.trees.menus->is_folder = true;
    create_node(*e.trees.menus, "M0", 0, true);
}

void destroy_menus(Engine&) {}
void update_menu_bar(Engine&) {}
void run_requested_popup_menu(Engine&) {}
void leave_full_screen(Engine&) {}

}  // namespace nv
