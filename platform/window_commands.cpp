// The window commands: window_mode (opcode 88), window_hide (89) and window_query (90).
#include <algorithm>

#include "engine/engine.h"
#include "engine/error_report.h"
#include "graphics/cg_buffer.h"
#include "graphics/layer_tree.h"
#include "host/host.h"
#include "platform/menus.h"
#include "platform/window_commands.h"
#include "platform/windows.h"
#include "script/arguments.h"
#include "script/vm_state.h"

namespace nv {

namespace {

namespace op {
constexpr int window_mode = 88, window_hide = 89, window_query = 90;
}

// Argument ids of window_mode, in the order of its definition.
namespace mode {
// Each id is the slot that present and value are asked about; an absent id leaves that setting as
// it was.
constexpr int window = 0, title = 1, alpha = 2, shown = 3, x = 4, y = 5, z_order = 6;
constexpr int screen_width = 7, screen_height = 8, client_width = 9, client_height = 10;
constexpr int foreground = 11, maximize_box = 12, full_screen = 13, minimize = 14, toggle_maximized = 15;
constexpr int maximize_allowed = 16, minimize_allowed = 17, close_reason = 18, flash_count = 19;
constexpr int flash_interval = 20, layer = 21, menu = 22, shape_layer = 23, drag_layer = 24, resizable = 25;
}  // namespace mode

// Side in pixels of a new sub window whose screen size is not given.
constexpr int default_sub_window_side = 128;

const std::string& command_name(Engine& e, int opcode) { return script_state(e).program.command_name(opcode); }

// A layer path of the command, normalised against the current CG folder; the layer must exist
// (101250 names the path otherwise). nullptr after a report.
TreeNode* named_layer(Engine& e, const std::string& path, std::string& absolute) {
    if (normalise_layer_path(e, path, absolute) == PathStatus::error) return nullptr;
    TreeNode* node = find_layer(e, absolute, LayerKind::any);
    // Nothing is reported while the engine is quitting. The message names window_mode even for
    // shape and drag layers.
    if (node == nullptr && !e.quit_request) report_error_at(101250, true, command_name(e, op::window_mode), path);
    return node;
}

// The new screen size (ids 7, 8) and client size (ids 9, 10), before the window is made.
int apply_sizes(Engine& e, Arguments& a, int n) {
    WindowRecord& w = e.windows[static_cast<std::size_t>(n)];
    // A full-screen or maximized main window, and a maximized sub window, ignore the screen size
    // arguments.
    const bool fixed = n == 0 ? e.display.full_screen || w.maximized : w.maximized;
    if (!fixed && (a.present(mode::screen_width) || a.present(mode::screen_height))) {
        // Both sides clamp to [1, cg_width_limit]; the height uses the width limit too.
        if (a.present(mode::screen_width)) w.screen_width = static_cast<int>(std::clamp<std::int64_t>(a.value(mode::screen_width), 1, cg_width_limit));
        if (a.present(mode::screen_height)) w.screen_height = static_cast<int>(std::clamp<std::int64_t>(a.value(mode::screen_height), 1, cg_width_limit));
        if (w.created) {
            // A created window is resized so its client shows the new screen 1:1, and the main
            // window's sizing limits follow.
            if (!set_client_size(e, n, {w.screen_width, w.screen_height})) return -1;
            if (n == 0) update_size_limits(e);
        }
    }
    // Client sizes apply only to created windows, and not to a main window that is full screen or
    // maximized.
    if (!w.created || (n == 0 && (e.display.full_screen || w.maximized))) return 0;
    const Size screen{w.screen_width, w.screen_height};
    const Size desktop{e.process.desktop_width, e.process.desktop_height};
    if (a.present(mode::client_width)) {
        // The client width sets the height by the screen's ratio: a 640x480 screen with width 800
        // gives 800x600 on a desktop at least 800 wide. When both client sides are given, the
        // height runs second and decides.
        const int width = static_cast<int>(std::clamp<std::int64_t>(a.value(mode::client_width), 1, 65535));
        if (!set_client_size(e, n, client_size_for_width(width, screen, desktop))) return -1;
    }
    if (a.present(mode::client_height)) {
        const int height = static_cast<int>(std::clamp<std::int64_t>(a.value(mode::client_height), 1, 65535));
        if (!set_client_size(e, n, client_size_for_height(height, screen, desktop))) return -1;
    }
    return 0;
}

int make_window(Engine& e, Arguments& a, int n) {
    WindowRecord& w = e.windows[static_cast<std::size_t>(n)];
    // apply_sizes ran first and stored any side that was given, so only an absent side falls back
    // to 128 here.
    if (!a.present(mode::screen_width)) w.screen_width = default_sub_window_side;
    if (!a.present(mode::screen_height)) w.screen_height = default_sub_window_side;
    if (!a.present(mode::title)) {
        // A new window needs a title; without one, nothing is made and the command fails.
        report_error_at_plain(101320, true);
        return -1;
    }
    // An empty title is stored as one space.
    w.title = a.text(mode::title).empty() ? " " : a.text(mode::title);
    w.alpha = 256;
    w.close_reason = static_cast<std::uint8_t>(CloseReason::ask);
    w.maximize_allowed = false;
    w.minimize_allowed = true;
    w.maximize_box = true;
    w.minimized = w.maximized = false;
    // On failure the window stays uncreated, and the rest of window_mode still runs on its record.
    if (!create_sub_window(e, n)) return 0;  // the window system said no; the game goes on
    e.host.show_window(n, true);
    w.shown = true;
    return 0;
}

int set_layer_areas(Engine& e, Arguments& a, int n) {
    WindowRecord& w = e.windows[static_cast<std::size_t>(n)];
    if (a.present(mode::layer)) {
        std::string path;
        TreeNode* node = named_layer(e, a.text(mode::layer), path);
        if (node == nullptr) return -1;
        set_display_folder(e, n, node);
        mark_folder_changed(*node);
    }
    if (a.present(mode::menu)) {
        const std::string& given = a.text(mode::menu);
        if (given.empty()) {
            // An empty menu path removes the menu; any other path must name a node in the menu
            // tree.
            w.menu_path.clear();
        } else {
            std::string path;
            if (normalise_path(given, current_menu_folder(e), false, path) == PathStatus::error) return -1;
            if (e.trees.menus == nullptr || find_node(*e.trees.menus, path, NodeKind::any) == nullptr) {
                if (!e.quit_request) report_error_at(101250, true, command_name(e, op::window_mode), given);
                return -1;
            }
            w.menu_path = path;
        }
        // Only the main window has a menu bar to attach.
        if (n == 0) attach_menu_bar(e);
    }
    if (a.present(mode::shape_layer)) {
        std::vector<host::ShapeRect> rects;
        // An empty shape layer leaves rects empty, which clears the shape.
        if (!a.text(mode::shape_layer).empty()) {
            std::string path;
            TreeNode* node = named_layer(e, a.text(mode::shape_layer), path);
            if (node == nullptr) return -1;
            // A layer without pixels, like one with too many runs, leaves both the shape and
            // shape_layer as they were, and the command still succeeds.
            const LayerRecord* record = layer_of(*node);
            // More rectangles than a region holds: the shape is not made.
            if (record == nullptr || !record->has_pixels() || !shape_rects(*record->pixels, rects)) return 0;
            e.display.shape_layer = path;
        } else {
            e.display.shape_layer.clear();
        }
        // shape_layer stays set even when the host cannot cut the window to the shape.
        if (!e.host.set_window_shape(n, rects)) {
            e.host.trace("window shape kept but not applied: the desktop cuts no window to a shape");
        }
        // Redraws so the new shape shows: the main window through a flag, a sub window through its
        // folder.
        if (n == 0) e.display.redraw_main_window = true;
        else if (w.display_folder != nullptr) mark_folder_changed(*w.display_folder);
    }
    if (a.present(mode::drag_layer)) {
        DisplayState& d = e.display;
        // A drag layer belongs to one window at a time; moving it to another window clears the old
        // window's drag area.
        if (!d.drag_layer.empty() && d.drag_window != n) e.host.set_drag_area(d.drag_window, nullptr);
        // Cleared before the lookup, so a failed lookup leaves no drag layer at all.
        d.drag_layer.clear();
        if (!a.text(mode::drag_layer).empty()) {
            std::string path;
            if (named_layer(e, a.text(mode::drag_layer), path) == nullptr) return -1;
            // The serial bump below no longer equals drag_area_serial, which makes
            // update_window_areas build the new area.
            d.drag_layer = path;
            d.drag_window = n;
            ++d.geometry_serial;  // made anew after this frame
        } else {
            e.host.set_drag_area(n, nullptr);
        }
    }
    return 0;
}

void set_window_states(Engine& e, Arguments& a, int n) {
    WindowRecord& w = e.windows[static_cast<std::size_t>(n)];
    // Only the value 1 turns the box on; any other value turns it off.
    if (a.present(mode::maximize_box)) w.maximize_box = a.value(mode::maximize_box) == 1;
    if (a.present(mode::foreground) && a.value(mode::foreground) == 1) e.host.raise_window(n);
    // Full screen is a main-window setting; the argument is ignored for sub windows.
    if (a.present(mode::full_screen) && n == 0) set_full_screen(e, a.value(mode::full_screen) != 0);
    if (a.present(mode::minimize)) {
        // 1 minimizes and hides, 0 shows and restores; other values do nothing.
        if (a.value(mode::minimize) == 1) {
            e.host.minimize_window(n);
            e.host.show_window(n, false);
            w.shown = false;
        } else if (a.value(mode::minimize) == 0) {
            e.host.show_window(n, true);
            e.host.restore_window(n);
            w.shown = true;
        }
    }
    if (a.present(mode::toggle_maximized)) {
        // A maximized window is restored; otherwise it is maximized, except a full-screen main
        // window, which is left alone.
        if (w.maximized) {
            e.host.restore_window(n);
        } else if (n != 0 || !e.display.full_screen) {
            if (n == 0) e.host.set_window_style(0, main_window_style(e, true));
            e.host.maximize_window(n);
        }
    }
    if (a.present(mode::resizable)) {
        const bool resizable = a.value(mode::resizable) != 0;
        // The setting is stored in the config whichever window is named, but it is applied only
        // when the window is not the full-screen main window.
        e.config.resizable = resizable;
        if (!e.display.full_screen || n != 0) {
            if (n == 0) {
                // A maximized main window keeps the resizable style even when the argument is 0.
                e.host.set_window_style(0, main_window_style(e, resizable || w.maximized));
                update_size_limits(e);
            } else {
                e.host.set_window_style(n, host::WindowStyle{.framed = true, .resizable = resizable});
            }
        }
    }
}

int window_mode() {
    Engine& e = current_engine();
    if (evaluate_arguments(e, op::window_mode) != 0) return -1;
    Arguments& a = script_state(e).args;
    // Without a window id the command acts on window 0, the main window.
    const int n = a.present(mode::window) ? static_cast<int>(a.value(mode::window)) : 0;
    WindowRecord& w = e.windows[static_cast<std::size_t>(n)];
    // Sizes come first, so a window made below starts at the requested screen size.
    if (apply_sizes(e, a, n) != 0) return -1;
    if (!w.created && make_window(e, a, n) != 0) return -1;
    if (a.present(mode::title)) {
        w.title = a.text(mode::title).empty() ? " " : a.text(mode::title);
        e.host.set_window_title(n, w.title);
    }
    if (a.present(mode::alpha)) {
        // The stored alpha is kept as given; only the value passed to the host is clamped to
        // 0-256.
        w.alpha = static_cast<int>(a.value(mode::alpha));
        e.host.set_window_opacity(n, std::clamp(w.alpha, 0, 256));
    }
    if (a.present(mode::shown)) {
        w.shown = a.value(mode::shown) != 0;
        e.host.show_window(n, w.shown);
    }
    if (a.present(mode::x) || a.present(mode::y)) {
        if (a.present(mode::x)) w.x = static_cast<int>(a.value(mode::x));
        if (a.present(mode::y)) w.y = static_cast<int>(a.value(mode::y));
        e.host.set_window_position(n, w.x, w.y);
    }
    if (a.present(mode::z_order)) {
        const std::int64_t order = a.value(mode::z_order);
        // Order 3 is refused for the main window; other values outside 0-3 are ignored for any
        // window.
        if (order == 3 && n == 0) {
            report_error_at_plain(101310, true);
            return -1;
        }
        if (order >= 0 && order <= 3) e.host.set_window_z_order(n, static_cast<host::ZOrder>(order));
    }
    if (a.present(mode::maximize_allowed)) w.maximize_allowed = a.value(mode::maximize_allowed) != 0;
    if (a.present(mode::minimize_allowed)) w.minimize_allowed = a.value(mode::minimize_allowed) != 0;
    if (a.present(mode::close_reason)) {
        const std::int64_t reason = a.value(mode::close_reason);
        // Only the main window's reason is checked against 0-2; a sub window keeps the low byte of
        // whatever is given.
        if (n == 0 && (reason < 0 || reason > 2)) {
            report_error_at_plain(101310, true);
            return -1;
        }
        w.close_reason = static_cast<std::uint8_t>(reason);
    }
    if (a.present(mode::flash_count)) {
        // An absent interval is passed as 0.
        e.host.flash_window(n, static_cast<int>(a.value(mode::flash_count)),
                            a.present(mode::flash_interval) ? static_cast<int>(a.value(mode::flash_interval)) : 0);
    }
    // An error in the layer arguments returns before the state arguments are applied.
    if (set_layer_areas(e, a, n) != 0) return -1;
    set_window_states(e, a, n);
    return 0;
}

int window_hide() {
    Engine& e = current_engine();
    if (evaluate_arguments(e, op::window_hide) != 0) return -1;
    Arguments& a = script_state(e).args;
    const int n = a.present(0) ? static_cast<int>(a.value(0)) : 0;
    // The main window cannot be hidden this way.
    if (n == 0) {
        report_error_at_plain(101330, true);
        return -1;
    }
    WindowRecord& w = e.windows[static_cast<std::size_t>(n)];
    // A window that was never created is only marked hidden.
    if (w.created) e.host.show_window(n, false);
    w.shown = false;
    return 0;
}

bool is_string_variable(Engine& e, const ArgumentSlot& slot) {
    const Variable* v = script_state(e).variables.find(slot.variable);
    return v != nullptr && v->type == VariableType::string;
}

int window_query() {
    Engine& e = current_engine();
    if (evaluate_arguments(e, op::window_query) != 0) return -1;
    Arguments& a = script_state(e).args;
    // Slot 1 is the variable that receives the answer; without it there is nothing to answer.
    if (!a.present(1)) return 0;
    const int n = a.present(0) ? static_cast<int>(a.value(0)) : 0;
    const WindowRecord& w = e.windows[static_cast<std::size_t>(n)];
    ArgumentSlot& dest = a.slot(1);
    // store_integer's -2 becomes the command's -1; any other result counts as success.
    const auto store = [&](std::int64_t value) { return store_integer(e, dest, value) == -2 ? -1 : 0; };
    // The property asked for: the first of these ids that is present.
    constexpr int order[] = {2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 15, 16, 14, 17};
    const int* chosen = std::find_if(std::begin(order), std::end(order), [&](int id) { return a.present(id); });
    if (chosen == std::end(order)) return 0;
    const int id = *chosen;
    if (!w.created) {
        // An uncreated window answers every property with an empty text or 0, chosen by the
        // variable's type.
        if (is_string_variable(e, dest)) return store_text(e, dest, "") == -2 ? -1 : 0;
        return store(0);
    }
    switch (id) {
    // Asks whether the window exists, which is always 1 once past the check above.
    case 2: return store(1);
    case 3: return store(w.alpha);
    case 4: return store(w.shown ? 1 : 0);
    case 5: return store(w.active ? 1 : 0);
    // The title is stored only into a string variable; any other variable is left untouched.
    case 6: return is_string_variable(e, dest) ? (store_text(e, dest, w.title) == -2 ? -1 : 0) : 0;
    // The position comes from the host, not from the stored x and y.
    case 7: return store(e.host.window_geometry(n).x);
    case 8: return store(e.host.window_geometry(n).y);
    case 10: return store(w.screen_width);
    case 11: return store(w.screen_height);
    case 12: return store(w.client_width);
    case 13: return store(w.client_height);
    case 15: return store(n == 0 && e.display.full_screen ? 1 : 0);
    case 16: return store(w.maximized ? 1 : 0);
    // The main window's monitor comes from the display state; a sub window's comes from the host.
    case 14: return store(n == 0 ? e.display.monitor : e.host.window_geometry(n).monitor);
    case 17: return store(w.minimized ? 1 : 0);
    default: return 0;
    }
}

}  // namespace

void install_window_handlers(HandlerTable& table) {
    table[op::window_mode] = window_mode;
    table[op::window_hide] = window_hide;
    table[op::window_query] = window_query;
}

}  // namespace nv
