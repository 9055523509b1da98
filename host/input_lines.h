// Lines of an input file: what to do (events such as a press or a pointer move) and when to do
// it, at a frame or when the game reaches a state (a click wait, a still screen). The headless
// host plays such files; the input writer turns what a player does into them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nv::host {

// One scripted event.
struct ScriptedInput {
    enum class Kind {
        move, down, up, answer, quit, focus_out, focus_in, joystick, wheel,
        resize, maximize, minimize, restore, close, drop, desktop, type,
    };
    // For "at" lines, the frame that sees the event. Inside a state-keyed line, the frames after
    // the line's action that it comes: 0, or 1 for the release of "click" and "key".
    std::uint64_t frame = 0;
    Kind kind = Kind::move;
    int code = 0;  // virtual-key code for down/up, the button index for answer, the joystick,
                   // the wheel steps (positive away from the player), the window for close
    int x = 0;     // also the width for resize and desktop
    int y = 0;     // also the height
    std::uint32_t buttons = 0;  // joystick buttons
    std::string path;           // drop: UTF-8; type: the text entered, UTF-8

    bool operator==(const ScriptedInput&) const = default;
};

// When a state-keyed line acts.
struct InputCondition {
    enum class Kind {
        click_wait,   // a message waits for a click: the count-th click wait, or the next one
        message_end,  // the same, for click waits that end a message
        idle,         // nothing moved on the screen for count frames (a click wait is still)
        choice,       // the same, with no message shown or waiting: the game waits for a choice
        after,        // count frames after the previous state-keyed line's action
    };
    Kind kind = Kind::click_wait;
    // click_wait, message_end: which one, counted from 1 since the start; 0 for the next one.
    // idle, choice: still frames, counted after the previous line's action. after: frames.
    std::uint64_t count = 0;
    // Frames from the frame at whose end the condition was met to the one that sees the action;
    // 1 (the next frame) unless the line says "+N". Not used by after.
    std::uint64_t delay = 1;

    bool operator==(const InputCondition&) const = default;
};

struct StateKeyedLine {
    InputCondition when;
    std::vector<ScriptedInput> actions;  // frames relative to the line's action (0 or 1)
    int line = 0;                        // in the input file, for messages; 0 when recorded
};

}  // namespace nv::host
