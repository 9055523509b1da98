// The main window in full screen and back: the monitor it is on, the display mode, where the
// frame goes, and the window as it was.
//
// Other programs' windows keep their places on Linux desktops when a display mode changes (the
// desktop manages them), so unlike on the system the engine was made for, nothing saves and
// restores them here.
#include <algorithm>

#include "engine/engine.h"
#include "engine/error_report.h"
#include "engine/error_texts.h"
#include "engine/subsystems.h"
#include "host/host.h"
#include "platform/windows.h"

namespace nv {

namespace {

void warp_to_centre(Engine& e) {
    const auto index = static_cast<std::size_t>(e.display.monitor);
    if (index >= e.display.monitors.size()) return;
    const host::Monitor& m = e.display.monitors[index];
    e.host.warp_mouse(m.x + m.width / 2, m.y + m.height / 2);
}

// The way back, also for a switch that failed half way.
void switch_to_window(Engine& e) {
    WindowRecord& w = e.windows[0];
    DisplayState& d = e.display;
    detach_menu_bar(e);
    if (d.full_screen) e.host.trace("back to a window");
    e.host.leave_full_screen(0);
    d.full_screen = false;
    d.offset_x = d.offset_y = 0;
    d.placement = 0;
    w.client_width = w.screen_width;
    w.client_height = w.screen_height;
    if (!e.quit_request) {
        // The sizing border comes back for a while, as the window is made again, and goes
        // after the frame-style countdown unless resizing is allowed.
        e.host.set_window_style(0, main_window_style(e, true));
        e.frame_style_countdown = 20;
    }
    e.host.set_window_client_size(0, w.client_width, w.client_height);
    if (d.maximized_before_full_screen) {
        e.host.centre_window(0);
        e.host.restore_window(0);
        d.maximized_before_full_screen = false;
    }
    if (!e.quit_request) attach_menu_bar(e);
    reallocate_work_buffer(e, w.client_width, w.client_height);
    collect_monitors(e);
    find_main_window_monitor(e);
    warp_to_centre(e);
    refresh_frame_placement(e);
}

bool switch_to_full_screen(Engine& e) {
    WindowRecord& w = e.windows[0];
    DisplayState& d = e.display;
    collect_monitors(e);
    find_main_window_monitor(e);
    d.saved_client_width = w.client_width;
    d.saved_client_height = w.client_height;
    d.saved_screen_width = w.screen_width;
    d.saved_screen_height = w.screen_height;
    detach_menu_bar(e);

    const Size desktop{e.process.desktop_width, e.process.desktop_height};
    const ModeChoice mode = choose_display_mode(e.host.display_modes(d.monitor), {w.screen_width, w.screen_height},
                                                desktop, d.full_screen_bit_depth,
                                                !e.user_config.fullscreen_keeps_desktop_mode);
    if (!reallocate_work_buffer(e, mode.size.width, mode.size.height)) return false;
    d.maximized_before_full_screen = w.maximized;
    const host::FullScreenResult result = e.host.enter_full_screen(0, d.monitor, mode.size.width, mode.size.height,
                                                                   d.full_screen_bit_depth, mode.change_mode);
    if (result == host::FullScreenResult::no_such_mode) {
        message_box("", sjis(u8"PC環境が %d x %d 解像度でのフルスクリーンに対応していません。"), mode.size.width,
                    mode.size.height);
        switch_to_window(e);
        return false;
    }
    if (result == host::FullScreenResult::refused) {
        report_error_plain(105210, false);
        switch_to_window(e);
        return false;
    }
    e.host.trace("full screen on monitor " + std::to_string(d.monitor) + ": " + std::to_string(mode.size.width) +
                 "x" + std::to_string(mode.size.height) + (mode.change_mode ? " (display mode changed)" : ""));
    d.full_screen = true;
    d.display_width = mode.size.width;
    d.display_height = mode.size.height;
    w.maximized = false;
    refresh_frame_placement(e);
    warp_to_centre(e);
    attach_menu_bar(e);
    return true;
}

}  // namespace

bool set_full_screen(Engine& e, bool on) {
    if (!e.windows[0].created || on == e.display.full_screen) return false;
    if (on) return switch_to_full_screen(e);
    switch_to_window(e);
    return true;
}

void leave_full_screen(Engine& e) {
    if (e.display.full_screen) switch_to_window(e);
}

}  // namespace nv
