// The four window records: window 0 is the main window, 1..3 the sub windows.
#pragma once

#include <cstdint>
#include <string>

namespace nv {

struct TreeNode;

struct WindowRecord {
    bool created = false;
    int screen_width = 0;    // configured size of the game screen
    int screen_height = 0;
    int client_width = 0;    // size of the client area
    int client_height = 0;
    bool show_on_first_frame = true;
    bool shown = false;
    bool has_content = false;  // something was presented since the window was cleared
    TreeNode* display_folder = nullptr;  // the folder layer this window shows, or none
    int close_reason = 0;    // 2: close without asking
    std::uint8_t close_option = 0;  // how a close request is handled, set by scripts
    std::string title;       // Shift-JIS
    int mouse_x = 0;         // pointer position in game coordinates
    int mouse_y = 0;
    bool mouse_outside = true;      // outside the client area
    bool mouse_far_outside = true;  // outside the client area and its frame margins
};

constexpr int window_count = 4;

}  // namespace nv
