// Scripted input for the headless host: one event a line, "at FRAME ...".
//
//   at FRAME move X Y        at FRAME down|up BUTTON     at FRAME click X Y
//   at FRAME key NAME        at FRAME answer N           at FRAME quit
//   at FRAME focus out|in    (the window loses or regains the focus)
//   at FRAME wheel N         (the wheel turns N steps, away from the player when positive)
//   at FRAME joystick J X Y [BUTTONS]   (joystick J, 0..15, now rests at X, Y, each 0..65535
//                                        with 32767 centred, holding the BUTTONS bit mask)
//
// "#" starts a comment that runs to the end of the line; blank lines are ignored. BUTTON and
// NAME are mouse button or key names (left, right, middle, x1, x2, A, 1, F5, Enter, Escape, Space, Ctrl, Numpad0, ...).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nv::host {

struct ScriptedInput {
    enum class Kind { move, down, up, answer, quit, focus_out, focus_in, joystick, wheel };
    std::uint64_t frame = 0;
    Kind kind = Kind::move;
    int code = 0;  // virtual-key code for down/up, the button index for answer, the joystick,
                   // the wheel steps (positive away from the player)
    int x = 0;
    int y = 0;
    std::uint32_t buttons = 0;  // joystick buttons
};

// Parses the text of an input file. "click" and "key" become a press at FRAME and a release at
// FRAME + 1. On a bad line returns false with a message naming the line.
bool parse_input_script(const std::string& text, std::vector<ScriptedInput>& events,
                        std::string& error);

}  // namespace nv::host
