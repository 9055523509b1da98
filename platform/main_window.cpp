// The window records, the windows' creation, and what the window system tells them: the
// window procedure, with the host's events for messages.
#include <algorithm>

#include "engine/engine.h"
#include "engine/error_report.h"
#include "engine/error_texts.h"
#include "engine/subsystems.h"
#include "graphics/layer_tree.h"
#include "host/encoding.h"
#include "host/host.h"
#include "host/virtual_keys.h"
#include "platform/menus.h"
#include "platform/windows.h"

namespace nv {

// Each record is reset to its defaults and given its index as its number.
void init_window_records(Engine& e) {
    for (int n = 0; n < window_count; ++n) {
        WindowRecord& w = e.windows[static_cast<std::size_t>(n)];
        w = WindowRecord{};
        w.number = n;
        // Sub windows cannot be maximized until a script allows it.
        w.maximize_allowed = n == 0;
    }
}

// Every flag depends on e.config.framed: an unframed window is never resizable or topmost and is
// made a tool window. sizing_border lets a caller add the border for a while whatever
// e.config.resizable says.
host::WindowStyle main_window_style(const Engine& e, bool sizing_border) {
    host::WindowStyle style;
    style.framed = e.config.framed;
    style.resizable = e.config.framed && sizing_border;
    style.topmost = e.config.framed && e.process.screensaver_mode;
    style.tool_window = !e.config.framed;
    return style;
}

bool create_main_window(Engine& e) {
    WindowRecord& w = e.windows[0];
    host::WindowDescription description;
    description.title = w.title;
    description.class_name = e.process.project_key;
    description.width = w.client_width;
    description.height = w.client_height;
    description.centred = true;
    description.style = main_window_style(e, e.config.resizable);
    description.gpu_presentation = e.user_config.renderer == Renderer::gpu;
    // Nothing in the record changes when the host cannot create the window.
    if (!e.host.create_window(0, description)) return false;
    w.created = true;
    // A new window comes up with the focus.
    w.active = true;
    e.window_active = true;
    // The monitor list and the window's monitor are found before update_size_limits runs.
    collect_monitors(e);
    find_main_window_monitor(e);
    update_size_limits(e);
    return true;
}

bool create_sub_window(Engine& e, int window) {
    WindowRecord& w = e.windows[static_cast<std::size_t>(window)];
    host::WindowDescription description;
    description.title = w.title;
    // Example: window 2 gets the project key followed by "_sub_2", so each sub window has its own
    // class name.
    description.class_name = e.process.project_key + "_sub_" + std::to_string(window);
    description.width = w.screen_width;
    description.height = w.screen_height;
    // With frames a sub window starts at the desktop's corner; without, centred.
    description.centred = !e.config.framed;
    description.style = host::WindowStyle{.framed = true, .resizable = false};
    if (!e.host.create_window(window, description)) return false;
    w.created = true;
    // The client size is set to the screen size, as sub windows show their frame 1:1.
    w.client_width = w.screen_width;
    w.client_height = w.screen_height;
    return true;
}

const std::vector<SystemMenuItem>& system_menu_items() {
    // Built once, on the first call, and shared by every later one.
    static const std::vector<SystemMenuItem> items = {
        {reset_window_size_command, std::string(sjis(u8"ウィンドウサイズ初期化"))},
    };
    return items;
}

void note_menu_command(Engine& e, std::int64_t command) { e.display.last_menu_command = command; }

namespace {

// Closing a window: the main window ends the engine; a sub window goes away, and ends the
// engine too unless its close reason keeps it running.
void close_window(Engine& e, int window) {
    WindowRecord& w = e.windows[static_cast<std::size_t>(window)];
    if (window != 0) {
        // The close reason is read before the window is destroyed; for the main window no reason
        // is looked at and the quit request is always issued.
        const bool keep_running = w.close_reason == static_cast<std::uint8_t>(CloseReason::close_window);
        w.created = false;
        w.shown = false;
        w.active = false;
        e.host.destroy_window(window);
        if (keep_running) return;
    }
    issue_quit_request();
}

void ask_before_closing(Engine& e, int window) {
    const WindowRecord& w = e.windows[static_cast<std::size_t>(window)];
    switch (static_cast<CloseReason>(w.close_reason)) {
    case CloseReason::notify:
        // Notify only records the request for the scripts; the window stays open.
        e.display.close_noted = 1;
        return;
    case CloseReason::ask: {
        // Nothing runs while the question is open.
        e.close_box_open = true;
        const host::MessageBoxAnswer answer =
            e.host.message_box(e.config.title, sjis(u8"終了します。よろしいですか？"), host::MessageBoxButtons::yes_no);
        e.close_box_open = false;
        // An answer of 0 is Yes and goes on to close; any other answer keeps the window.
        if (answer != 0) return;  // No
        break;
    }
    default:
        break;
    }
    close_window(e, window);
}

// The player maximized or restored the main window (or the engine did): the frame fills the
// client area while maximized, and goes back to the sizes kept before.
void enter_maximized(Engine& e) {
    WindowRecord& w = e.windows[0];
    // The four saved sizes let leave_maximized put the client size back; the displayed size then
    // follows the client area the host reports.
    if (w.maximized || e.display.full_screen) return;
    e.display.saved_client_width = w.client_width;
    e.display.saved_client_height = w.client_height;
    e.display.saved_screen_width = w.screen_width;
    e.display.saved_screen_height = w.screen_height;
    w.maximized = true;
    const host::WindowGeometry g = e.host.window_geometry(0);
    e.display.display_width = g.client_width;
    e.display.display_height = g.client_height;
    refresh_frame_placement(e);
}

void leave_maximized(Engine& e) {
    WindowRecord& w = e.windows[0];
    if (!w.maximized) return;
    w.maximized = false;
    // Only the client size comes back from the saved values, and the work buffer is remade for it.
    w.client_width = e.display.saved_client_width;
    w.client_height = e.display.saved_client_height;
    // The sizing border was added for maximizing; it goes again unless resizing is allowed.
    e.host.set_window_style(0, main_window_style(e, e.config.resizable));
    reallocate_work_buffer(e, w.client_width, w.client_height);
    refresh_frame_placement(e);
}

void window_resized(Engine& e, const host::Event& event) {
    WindowRecord& w = e.windows[static_cast<std::size_t>(event.window)];
    // Events marked echo, those for a window not yet created, and sizes of zero or less are
    // ignored.
    if (event.echo || !w.created || event.x <= 0 || event.y <= 0) return;
    if (event.window != 0) {
        // Sub windows show their frame 1:1 whatever their size.
        w.client_width = event.x;
        w.client_height = event.y;
        return;
    }
    if (e.display.full_screen) return;
    if (w.maximized) {
        e.display.display_width = event.x;
        e.display.display_height = event.y;
        refresh_frame_placement(e);
        return;
    }
    // The player dragged the border: the ratio stays, within the limits.
    const Size screen{w.screen_width, w.screen_height};
    const Size before{w.client_width, w.client_height};
    Size size = aspect_sizing(before, {event.x, event.y}, screen);
    const SizeLimits limits = sizing_limits(screen, {e.process.desktop_width, e.process.desktop_height});
    // std::max keeps the upper bound from falling below the lower one, which std::clamp requires,
    // when the desktop is smaller than the smallest allowed size.
    size.width = std::clamp(size.width, limits.smallest.width, std::max(limits.smallest.width, limits.largest.width));
    size.height = std::clamp(size.height, limits.smallest.height, std::max(limits.smallest.height, limits.largest.height));
    size = fit_with_ratio(size, screen);
    // Nothing is done when the fitted size equals both the size asked for and the current one;
    // otherwise set_client_size applies it, which also moves the window to the adjusted size.
    if (size == Size{event.x, event.y} && size == before) return;
    set_client_size(e, 0, size);
}

void window_moved(Engine& e, int window) {
    if (window != 0) return;
    const int before = e.display.monitor;
    find_main_window_monitor(e);
    // The serial grows on every move of the main window, whether or not the monitor changed.
    ++e.display.geometry_serial;
    // A GPU presentation path renders for one monitor's device.
    if (e.display.monitor != before && e.user_config.renderer == Renderer::gpu && !e.display.full_screen) {
        e.display.device_reset_request = true;
    }
}

void state_changed(Engine& e, const host::Event& event) {
    WindowRecord& w = e.windows[static_cast<std::size_t>(event.window)];
    if (!w.created) return;
    switch (event.kind) {
    case host::EventKind::maximized:
        if (!event.echo) {
            // The player chose it: the scripts hear of it, and it may be refused.
            e.display.maximize_chosen = static_cast<std::uint8_t>(event.window + 1);
            if (!w.maximize_allowed) {
                // A refused maximize is undone by restoring the window; the choice stays recorded.
                e.host.restore_window(event.window);
                return;
            }
        }
        w.minimized = false;
        if (event.window == 0) enter_maximized(e);
        else w.maximized = true;
        break;
    case host::EventKind::minimized:
        if (!event.echo) {
            e.display.minimize_chosen = static_cast<std::uint8_t>(event.window + 1);
            if (!w.minimize_allowed) {
                e.host.restore_window(event.window);
                return;
            }
        }
        w.minimized = true;
        w.active = false;
        if (event.window == 0) e.window_active = false;
        break;
    case host::EventKind::restored:
        // Coming back from minimized only clears that state, so a window that was maximized before
        // stays maximized.
        if (w.minimized) {
            w.minimized = false;
            break;
        }
        if (event.window == 0) leave_maximized(e);
        else w.maximized = false;
        break;
    default:
        break;
    }
}

}  // namespace

void system_command(Engine& e, int window, SystemCommand command) {
    // Window numbers out of range and windows not created are ignored.
    if (window < 0 || window >= window_count || !e.windows[static_cast<std::size_t>(window)].created) return;
    WindowRecord& w = e.windows[static_cast<std::size_t>(window)];
    switch (command) {
    case SystemCommand::reset_window_size:
        if (e.user_config.renderer == Renderer::gpu) e.display.device_reset_request = true;
        // The reset reaches the scripts as a menu command number in last_menu_command.
        note_menu_command(e, reset_window_size_command);
        break;
    case SystemCommand::minimize:
        // The request is recorded even when the window may not be minimized.
        e.display.minimize_chosen = static_cast<std::uint8_t>(window + 1);
        if (w.minimize_allowed) e.host.minimize_window(window);
        break;
    case SystemCommand::maximize:
        e.display.maximize_chosen = static_cast<std::uint8_t>(window + 1);
        if (!w.maximize_allowed) break;
        // In full screen the style is left alone and only the host's maximize is asked for.
        if (window == 0 && !e.display.full_screen) {
            // A window that cannot be resized still maximizes: it gets the sizing border.
            e.host.set_window_style(0, main_window_style(e, true));
            if (e.user_config.renderer == Renderer::gpu) e.display.device_reset_request = true;
        }
        e.host.maximize_window(window);
        break;
    case SystemCommand::restore:
        e.host.restore_window(window);
        break;
    case SystemCommand::close:
        ask_before_closing(e, window);
        break;
    }
}

bool handle_window_key(Engine& e, const host::Event& event) {
    // Only key presses held with Alt are looked at; true tells the caller the key was used here.
    if (event.kind != host::EventKind::key_down || (event.modifiers & host::modifier_alt) == 0) return false;
    if (event.code == host::vk::enter) {
        set_full_screen(e, !e.display.full_screen);
        return true;
    }
    if (event.code == host::vk::digit0) {
        system_command(e, 0, SystemCommand::reset_window_size);
        return true;
    }
    return false;
}

void take_dropped_files(Engine& e, const std::vector<std::string>& paths) {
    DisplayState& d = e.display;
    // A new drop replaces the previous list, keeps at most dropped_file_limit paths and turns each
    // into Shift-JIS.
    d.dropped_files.clear();
    for (const std::string& path : paths) {
        if (static_cast<int>(d.dropped_files.size()) >= dropped_file_limit) break;
        d.dropped_files.push_back(host::utf8_to_sjis(path));
    }
    d.dropped_count = static_cast<std::int64_t>(d.dropped_files.size());
}

void handle_window_event(Engine& e, const host::Event& event) {
    if (event.window < 0 || event.window >= window_count) return;
    WindowRecord& w = e.windows[static_cast<std::size_t>(event.window)];
    switch (event.kind) {
    case host::EventKind::close_requested:
        system_command(e, event.window, SystemCommand::close);
        break;
    case host::EventKind::stop:
    case host::EventKind::terminate:
        issue_quit_request();
        break;
    case host::EventKind::raise_requested:
        // A raise request brings up the main window whichever window the event names.
        e.host.raise_window(0);
        break;
    case host::EventKind::activated:
    case host::EventKind::deactivated:
        // A minimized window never counts as active, even when it is activated.
        w.active = event.kind == host::EventKind::activated && !w.minimized;
        if (event.window == 0) e.window_active = w.active;
        break;
    case host::EventKind::moved:
        window_moved(e, event.window);
        break;
    case host::EventKind::resized:
        window_resized(e, event);
        break;
    case host::EventKind::maximized:
    case host::EventKind::minimized:
    case host::EventKind::restored:
        state_changed(e, event);
        break;
    case host::EventKind::files_dropped:
        take_dropped_files(e, event.paths);
        break;
    default:
        break;
    }
}

void create_menu_tree(Engine& e) {
    // The menu tree starts as a folder root holding one node named "M0".
    e.trees.menus = std::make_unique<TreeNode>();
    e.trees.menus->is_folder = true;
    create_node(*e.trees.menus, "M0", 0, true);
}

void destroy_menus(Engine& e) {
    // After the tray icon and every menu set are gone, the tracking and popup state go back to
    // their defaults.
    remove_tray_icon(e);
    for (int set = 0; set < menu_set_count; ++set) destroy_menu_set(e, set);
    e.menus.tracking = MenuTracking{};
    e.menus.popup = PopupRequest{};
}

}  // namespace nv
