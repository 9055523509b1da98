// The engine's windows: creating them with their styles, what the window system tells them
// (the window procedure, as host events), their sizes with a fixed aspect ratio, maximize and
// full screen, and the areas a layer gives them (shape, drag area).
//
// The entry points the start-up, frame step and shutdown call are declared in
// engine/subsystems.h; these are for the window commands, the input and the tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/host.h"
#include "platform/window_geometry.h"

namespace nv {

struct Engine;
struct WindowRecord;
struct CgBuffer;

// The main window's style from the compiled configuration: caption and border with the frame
// flag (a sizing border when resizing is allowed), else a borderless window left out of the
// taskbar; above other windows in screen-saver mode.
host::WindowStyle main_window_style(const Engine& e, bool sizing_border);

// Makes sub window `window` (1..3) with its record's title and screen size; false when the
// window system refused.
bool create_sub_window(Engine& e, int window);

// Commands of the system menu. The desktop offers no system menu of the engine's, so these are
// reached through key bindings (Alt+0 for the window-size reset) and the engine's own menus.
struct SystemMenuItem {
    int command;
    std::string caption;  // Shift-JIS
};
const std::vector<SystemMenuItem>& system_menu_items();

enum class SystemCommand { reset_window_size, minimize, maximize, restore, close };
void system_command(Engine& e, int window, SystemCommand command);

// A command id from a menu (the last menu command, system variable 97).
void note_menu_command(Engine& e, std::int64_t command);

// The engine's own keys, taken before the game sees them: Alt+Enter switches full screen,
// Alt+0 resets the window size. True when the event was one of them.
bool handle_window_key(Engine& e, const host::Event& event);

// Sizes. The client size of a window changes to `size` (window 0 in a window: the frame is
// drawn at that size); the main window's work buffer follows. False after an error report.
bool set_client_size(Engine& e, int window, Size size);
// (Re)allocates the main window's work buffer for a client area; false after reporting
// 100010 (too wide) or 104030.
bool reallocate_work_buffer(Engine& e, int width, int height);
// Gives the window system the sizes the player may drag the main window to.
void update_size_limits(Engine& e);
// Works out where the frame goes after the main window's display changed, and has it drawn
// again whole.
void refresh_frame_placement(Engine& e);
// In the frame step, before composing: the main window's frame is marked for a whole redraw
// when a change of its display asked for one.
void redraw_windows_when_asked(Engine& e);

// Full screen on or off for the main window; true when the state changed.
bool set_full_screen(Engine& e, bool on);

// The monitors and the one the main window is on; the desktop size follows that monitor.
void collect_monitors(Engine& e);
void find_main_window_monitor(Engine& e);

// The files dropped on a window replace the dropped-file list (host paths, UTF-8).
void take_dropped_files(Engine& e, const std::vector<std::string>& paths);

// The rectangles of a window shape: every run of pixels that are not black, row by row from
// the top, the bottom row left out. False when there would be more than 1999.
bool shape_rects(const CgBuffer& pixels, std::vector<host::ShapeRect>& rects);
// The drag area of a layer at (left, top) in game pixels: its pixels that are not black.
host::DragArea drag_area_of(const CgBuffer& pixels, int left, int top);

// After each presented frame: the drag area follows its layer and the window's geometry.
void update_window_areas(Engine& e);

}  // namespace nv
