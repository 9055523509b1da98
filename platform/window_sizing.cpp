// Window sizes: the client area, the main window's work buffer, the limits the player may drag
// to, the monitors, and where the frame goes while the main window is full screen or
// maximized.
#include <algorithm>

#include "engine/engine.h"
#include "engine/error_report.h"
#include "engine/error_texts.h"
#include "graphics/layer_tree.h"
#include "host/host.h"
#include "platform/windows.h"

namespace nv {

// The buffer holds width × 4 bytes per row for height + 1 rows plus 4 bytes, a negative side
// counting as zero: 640 × 480 gives 2560 × 481 + 4 = 1,231,364 bytes. Only the width is checked
// against cg_width_limit.
bool reallocate_work_buffer(Engine& e, int width, int height) {
    if (width > cg_width_limit) {
        message_box("", sjis(u8"ＣＧサイズが大きすぎます。X=%d, Y=%d"), width, height);
        report_error_plain(100010, true);
        return false;
    }
    const std::size_t size = static_cast<std::size_t>(std::max(0, width)) * 4 *
                                 static_cast<std::size_t>(std::max(0, height) + 1) + 4;
    try {
        e.client_work_buffer.assign(size, 0);
    } catch (const std::bad_alloc&) {
        report_error_plain(104030, true);
        return false;
    }
    return true;
}

bool set_client_size(Engine& e, int window, Size size) {
    WindowRecord& w = e.windows[static_cast<std::size_t>(window)];
    // A zero or negative size changes nothing and still counts as success.
    if (size.width <= 0 || size.height <= 0) return true;
    // The buffer is remade first, so a failed allocation leaves the record's client size as it
    // was.
    if (window == 0 && !reallocate_work_buffer(e, size.width, size.height)) return false;
    w.client_width = size.width;
    w.client_height = size.height;
    // Before the window exists, only the record keeps the size.
    if (w.created) e.host.set_window_client_size(window, size.width, size.height);
    if (window == 0) {
        // The serial bump and redraw_main_window make the next frame step redraw the main window
        // whole; a menu bar drawn as a band across it takes the new width.
        ++e.display.geometry_serial;
        if (e.menu_bar.place == MenuBarPlace::main_window_band) {
            e.menu_bar.width = size.width;
            e.menus.bar_needs_drawing = true;
        }
        e.display.redraw_main_window = true;
    }
    return true;
}

void update_size_limits(Engine& e) {
    const WindowRecord& w = e.windows[0];
    const SizeLimits limits = sizing_limits({w.screen_width, w.screen_height},
                                            {e.process.desktop_width, e.process.desktop_height});
    // Only a window the player can resize asks for limits; its work buffer is made for the
    // largest size whenever they are worked out.
    if (!e.config.resizable || !w.created) return;
    // Each side is the larger of the largest draggable size and the current client size, so a
    // client already past the limits still fits; if allocation fails, the window system gets no
    // limits.
    if (!reallocate_work_buffer(e, std::max(limits.largest.width, w.client_width),
                                std::max(limits.largest.height, w.client_height))) {
        return;
    }
    e.host.set_window_size_limits(0, limits.smallest.width, limits.smallest.height, limits.largest.width,
                                  limits.largest.height);
}

void refresh_frame_placement(Engine& e) {
    WindowRecord& w = e.windows[0];
    DisplayState& d = e.display;
    if (d.full_screen || w.maximized) {
        const FramePlacement p = frame_placement(e.user_config.fullscreen_scaling, d.full_screen,
                                                 {w.screen_width, w.screen_height},
                                                 {d.display_width, d.display_height},
                                                 {e.process.desktop_width, e.process.desktop_height});
        d.placement = p.placement;
        d.offset_x = p.offset_x;
        d.offset_y = p.offset_y;
        // The scaled output size replaces the client size; leaving both states only resets the
        // placement and offsets, and the client size stays as last set.
        w.client_width = p.output.width;
        w.client_height = p.output.height;
    } else {
        d.placement = 0;
        d.offset_x = d.offset_y = 0;
    }
    ++d.geometry_serial;
    d.redraw_main_window = true;
}

void redraw_windows_when_asked(Engine& e) {
    // exchange reads and clears the request in one step, so one request gives one redraw; without
    // a display folder the request is dropped.
    if (!e.display.redraw_main_window.exchange(false)) return;
    if (TreeNode* folder = e.windows[0].display_folder) mark_folder_changed(*folder);
}

void collect_monitors(Engine& e) {
    std::vector<host::Monitor> monitors = e.host.monitors();
    if (monitors.size() > static_cast<std::size_t>(monitor_limit)) monitors.resize(monitor_limit);
    e.display.monitors = std::move(monitors);
}

void find_main_window_monitor(Engine& e) {
    DisplayState& d = e.display;
    if (d.monitors.empty()) collect_monitors(e);
    const host::WindowGeometry g = e.host.window_geometry(0);
    // The host's monitor index counts only when the window exists, and it is clamped into the list
    // (0 when the list is empty); a monitor with a non-positive size leaves the desktop size as it
    // was.
    const int monitor = g.exists ? g.monitor : 0;
    d.monitor = std::clamp(monitor, 0, std::max(0, static_cast<int>(d.monitors.size()) - 1));
    if (d.monitors.empty()) return;
    const host::Monitor& m = d.monitors[static_cast<std::size_t>(d.monitor)];
    if (m.width > 0 && m.height > 0) {
        e.process.desktop_width = m.width;
        e.process.desktop_height = m.height;
    }
}

}  // namespace nv
