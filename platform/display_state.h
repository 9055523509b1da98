// How the main window is displayed (in a window, maximized or full screen), where its frame
// goes, the monitors, and what the window system told the scripts (dropped files, menu
// commands, maximize and minimize requests).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "host/host.h"

namespace nv {

constexpr int monitor_limit = 16;
constexpr int dropped_file_limit = 65536;
constexpr int reset_window_size_command = 30001;  // the system menu's "ウィンドウサイズ初期化"

struct DisplayState {
    bool full_screen = false;
    bool maximized = false;
    // The size of the full-screen display mode, or of the client area while maximized.
    int display_width = 0;
    int display_height = 0;
    // Where the frame is drawn in that area while full screen or maximized (0 otherwise), and
    // how: 0 unscaled, 1 fit to the display width, 2 fit to the display height, 3 stretched.
    int offset_x = 0;
    int offset_y = 0;
    int placement = 0;
    int full_screen_bit_depth = 32;
    int monitor = 0;                          // the monitor the main window is on
    std::vector<host::Monitor> monitors;      // at most monitor_limit
    // Sizes kept while full screen or maximized, to go back to.
    int saved_client_width = 0;
    int saved_client_height = 0;
    int saved_screen_width = 0;
    int saved_screen_height = 0;
    bool maximized_before_full_screen = false;
    bool device_reset_request = false;        // the GPU presentation starts anew with the next frame

    std::vector<std::string> dropped_files;   // Shift-JIS, the last drop
    std::int64_t dropped_count = 0;           // system variable 15
    std::int64_t last_menu_command = 0;       // system variable 97
    std::uint8_t maximize_chosen = 0;         // 82: window number + 1
    std::uint8_t minimize_chosen = 0;         // 83
    std::uint8_t close_noted = 0;             // 84
    std::uint8_t caption_double_clicked = 0;  // 85

    std::string shape_layer;                  // the layer whose pixels shape the main window
    std::string drag_layer;                   // the layer where a press moves the window
    int drag_window = 0;                      // the window that drag area belongs to
    std::uint64_t geometry_serial = 0;        // counts changes of size and placement
    // The main window's frame is to be drawn again whole. Window events set it on the main
    // thread; the frame step takes it, since only the frame step touches the layers.
    std::atomic<bool> redraw_main_window{false};
    std::uint64_t drag_area_serial = 0;       // geometry_serial when the drag area was made
};

}  // namespace nv
