// Scripted input for the headless host: one line an event, at a frame or at a state of the game.
//
//   at FRAME ACTION                        the frame that sees the action, counted from 1
//   on click_wait [N] [+D] ACTION          a message waits for a click: the Nth click wait since
//                                          the start, or without N the next one
//   on message_end [N] [+D] ACTION         the same, for the click wait that ends a message
//   on idle [K] [+D] ACTION                nothing moved on the screen for K frames (default 30)
//   on choice [K] [+D] ACTION              the same with no message shown: a choice, a menu
//   after K ACTION                         K frames after the previous "on"/"after" line's action
//   desktop WxH                            the desktop size the game finds, unless --desktop
//                                          gives one
//
// The "on" and "after" lines act one after the other in the order of the file; "+D" puts the
// action D frames after the frame that met the condition (default 1, the next frame). "at"
// lines keep their frames whatever the others do. ACTION is one of
//
//   move X Y        down|up BUTTON        click X Y        key NAME        answer N     quit
//   focus out|in    (the window loses or regains the focus)
//   wheel N         (the wheel turns N steps, away from the player when positive)
//   joystick J X Y [BUTTONS]   (joystick J, 0..15, now rests at X, Y, each 0..65535
//                               with 32767 centred, holding the BUTTONS bit mask)
//   resize W H      (the player drags the main window to a client area of W x H)
//   maximize|minimize|restore  (the player's use of the main window's title bar)
//   close N         (the player closes window N; "quit" closes window 0)
//   drop "PATH"     (a file dropped on the main window; drops seen by one frame are one drop;
//                    \" and \\ inside the quotes stand for " and \)
//   type "TEXT"     (the text the player enters in the next input dialog, quoted as for drop;
//                    without one the dialog is answered with its initial text)
//
// "#" outside quotes starts a comment that runs to the end of the line; blank lines are
// ignored. BUTTON and NAME are mouse button or key names (left, right, middle, x1, x2, A, 1,
// F5, Enter, Escape, Space, Ctrl, Numpad0, ..., or a code such as 0xBA).
#pragma once

#include <string>
#include <vector>

#include "host/input_lines.h"

namespace nv::host {

struct InputScript {
    std::vector<ScriptedInput> timed;   // the "at" lines' events, sorted by frame
    std::vector<StateKeyedLine> keyed;  // the "on" and "after" lines, in the order of the file
};

// Parses the text of an input file. "click" and "key" become a press and a release a frame
// later. On a bad line returns false with a message naming the line.
bool parse_input_script(const std::string& text, InputScript& script, std::string& error);

// The same for a file of "at" lines only; a state-keyed line is refused.
bool parse_input_script(const std::string& text, std::vector<ScriptedInput>& events, std::string& error);

}  // namespace nv::host
