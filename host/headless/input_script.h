// Scripted input for the headless host: one event a line, "at FRAME ...".
//
//   at FRAME move X Y        at FRAME down|up BUTTON     at FRAME click X Y
//   at FRAME key NAME        at FRAME answer N           at FRAME quit
//   at FRAME focus out|in    (the window loses or regains the focus)
//   at FRAME wheel N         (the wheel turns N steps, away from the player when positive)
//   at FRAME joystick J X Y [BUTTONS]   (joystick J, 0..15, now rests at X, Y, each 0..65535
//                                        with 32767 centred, holding the BUTTONS bit mask)
//   at FRAME resize W H      (the player drags the main window to a client area of W x H)
//   at FRAME maximize|minimize|restore  (the player's use of the main window's title bar)
//   at FRAME close N         (the player closes window N; "quit" closes window 0)
//   at FRAME drop "PATH"     (a file dropped on the main window; several lines of one frame
//                             are one drop; \" and \\ inside the quotes stand for " and \)
//   desktop WxH              (the desktop size the game finds, unless --desktop gives one)
//
// "#" outside quotes starts a comment that runs to the end of the line; blank lines are
// ignored. BUTTON and NAME are mouse button or key names (left, right, middle, x1, x2, A, 1,
// F5, Enter, Escape, Space, Ctrl, Numpad0, ..., or a code such as 0xBA).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nv::host {

struct ScriptedInput {
    enum class Kind {
        move, down, up, answer, quit, focus_out, focus_in, joystick, wheel,
        resize, maximize, minimize, restore, close, drop, desktop,
    };
    std::uint64_t frame = 0;
    Kind kind = Kind::move;
    int code = 0;  // virtual-key code for down/up, the button index for answer, the joystick,
                   // the wheel steps (positive away from the player), the window for close
    int x = 0;     // also the width for resize and desktop
    int y = 0;     // also the height
    std::uint32_t buttons = 0;  // joystick buttons
    std::string path;           // drop: UTF-8
};

// Parses the text of an input file. "click" and "key" become a press at FRAME and a release at
// FRAME + 1. On a bad line returns false with a message naming the line.
bool parse_input_script(const std::string& text, std::vector<ScriptedInput>& events,
                        std::string& error);

// The line that parses back to `input` (without a line break). "click" and "key" are never
// written: their press and release come as two lines.
std::string format_input_line(const ScriptedInput& input);

}  // namespace nv::host
