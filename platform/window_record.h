// The four window records: window 0 is the main window, 1..3 the sub windows.
#pragma once

#include <cstdint>
#include <string>

namespace nv {

struct TreeNode;

// What closing a window does.
enum class CloseReason : std::uint8_t {
    notify = 0,        // only tell the scripts (system variable 84)
    ask = 1,           // ask the player first, then end the engine
    close = 2,         // end the engine without asking
    close_window = 3,  // close a sub window and keep running
};

struct WindowRecord {
    int number = 0;
    bool created = false;    // the window exists (the window slot table)
    int x = 0;               // position asked for by the window command
    int y = 0;
    int screen_width = 0;    // size of the game screen the window shows, in game pixels
    int screen_height = 0;
    int client_width = 0;    // size the frame is drawn at (the client area while in a window)
    int client_height = 0;
    int alpha = 256;         // opacity asked for, 0..256
    bool show_on_first_frame = true;
    bool shown = false;
    bool has_content = false;  // something was presented since the window was cleared
    TreeNode* display_folder = nullptr;  // the folder layer this window shows, or none
    std::uint8_t close_reason = static_cast<std::uint8_t>(CloseReason::ask);
    bool maximize_allowed = true;
    bool minimize_allowed = true;
    bool maximize_box = true;
    bool minimized = false;
    bool maximized = false;
    bool active = false;     // the window has the focus and is not minimised
    std::string title;       // Shift-JIS, up to 128 bytes
    std::string menu_path;   // the menu definition shown as its menu bar, or empty
    int mouse_x = 0;         // pointer position in game coordinates
    int mouse_y = 0;
    bool mouse_outside = true;      // outside the client area
    bool mouse_far_outside = true;  // outside the client area and its frame margins

    // The cursor hidden after keyboard use, and what brings it back.
    bool cursor_hidden_by_keyboard = false;
    std::uint32_t cursor_hidden_since = 0;  // frame time when keyboard use was first seen
    bool reveal_on_move = true;
    bool reveal_on_button = true;
    bool reveal_on_wheel = true;
};

constexpr int window_count = 4;

}  // namespace nv
