// Sampling mouse and keyboard once per frame into hold counters and press counts.
#include <algorithm>

#include "engine/engine.h"
#include "engine/subsystems.h"
#include "host/host.h"
#include "script/interpreter.h"

namespace nv {

namespace {

// Advances one code's counter from its sample: pressed, held, released, or still released.
void update_code(InputState& in, int code) {
    // Worked trace from a fresh slot (hold 0, phase 0): down for three frames, then up for two,
    // gives hold 1, 2, 3, -1, -2. press_count rises only on the first of those frames.
    const auto i = static_cast<std::size_t>(code);
    const bool down = (in.sample[i] & 0x80) != 0;
    if (in.phase[i] == 0) {
        if (down) {
            in.hold[i] = 1;
            in.phase[i] = 2;
            ++in.press_count[i];
        } else {
            --in.hold[i];
        }
    } else if (down) {
        ++in.hold[i];
    } else {
        in.hold[i] = -1;
        in.phase[i] = 0;
    }
}

// The mouse codes whose fresh presses are dropped while the pointer is far outside the active
// window.
constexpr int mouse_codes[] = {1, 2, 4, 5, 6, 7};

void set_sample(InputState& in, int code, bool down) {
    in.sample[static_cast<std::size_t>(code)] = down ? 0x80 : 0;
}

// Directions have no dead zone: any distance from 0x7FFF counts.
void poll_joysticks(Engine& e) {
    InputState& in = e.input;
    // joystick_connected is true only for joysticks whose read succeeded this poll. The samples
    // are still taken from position even when the read fails.
    in.joystick_connected.fill(false);
    for (int j = 0; j < in.joystick_count; ++j) {
        host::JoystickPosition& position = in.joystick_positions[static_cast<std::size_t>(j)];
        if (e.host.read_joystick(j, position)) in.joystick_connected[static_cast<std::size_t>(j)] = true;
        // 0x7FFF is the centre with no dead zone: y = 0x7FFE already reads as up, and 0x8000 reads
        // as down.
        set_sample(in, joystick_code(j, 0), position.y < 0x7FFF);
        set_sample(in, joystick_code(j, 1), position.y > 0x7FFF);
        set_sample(in, joystick_code(j, 2), position.x < 0x7FFF);
        set_sample(in, joystick_code(j, 3), position.x > 0x7FFF);
        // Bit b of buttons drives code 4 + b, that is, button b + 1.
        for (int b = 0; b < 32; ++b) set_sample(in, joystick_code(j, 4 + b), (position.buttons >> b) & 1u);
        for (int k = 0; k < joystick_code_count; ++k) update_code(in, joystick_code(j, k));
    }
}

// Typing hides the cursor of the main window after a delay; using the mouse brings it back.
void auto_hide_cursor(Engine& e) {
    const InputState& in = e.input;
    WindowRecord& w = e.windows[0];
    const std::uint32_t now = e.clock.frame_time;
    // hold[0] is the any-key code. The flag stops a held key from restarting the timer, so the
    // delay counts from the first key press.
    if (in.hold[0] > 0 && !w.cursor_hidden_by_keyboard) {
        w.cursor_hidden_by_keyboard = true;
        w.cursor_hidden_since = now;
    }
    if (!w.cursor_hidden_by_keyboard) return;
    // Unsigned subtraction keeps the elapsed time right even if frame_time wraps.
    // request_cursor_hide does nothing once the cursor is hidden, so calling it every frame is
    // harmless.
    if (now - w.cursor_hidden_since >= e.cursor.auto_hide_delay_ms) request_cursor_hide(e);
    // Code 7 is movement, 1, 2 and 4 are the buttons, and 5 and 6 are the wheel directions. Each
    // group counts only if the window's matching reveal flag is set.
    const bool mouse_used = (w.reveal_on_move && in.hold[7] > 0) ||
                            (w.reveal_on_button && (in.hold[1] > 0 || in.hold[2] > 0 || in.hold[4] > 0)) ||
                            (w.reveal_on_wheel && (in.hold[5] > 0 || in.hold[6] > 0));
    // While the menu bar is shown the cursor stays as it is.
    if (!w.mouse_far_outside && !e.menu_bar.window_shown && mouse_used) {
        // Cleared here as well, because request_cursor_show clears it only when the cursor is not
        // already shown, for example before the delay has run out.
        w.cursor_hidden_by_keyboard = false;
        request_cursor_show(e);
    }
}
void latch_press(InputState& in, int code) {
    // Code 0, the any-key code, is never latched, and codes at or above 256 are ignored.
    if (code > 0 && code < static_cast<int>(in.pressed_since_snapshot.size())) {
        in.pressed_since_snapshot[static_cast<std::size_t>(code)] = true;
    }
}

}  // namespace

bool is_tracked_key(int c) {
    // Keys outside these ranges are skipped by poll_input, so their counters are never updated.
    // 0x60..0x87 covers the keypad, its operators and F1..F24.
    return c == 0x08 || c == 0x09 || c == 0x0D || (c >= 0x10 && c <= 0x13) || c == 0x1B ||
           (c >= 0x20 && c <= 0x28) || (c >= 0x2C && c <= 0x39) || (c >= 0x41 && c <= 0x5A) ||
           (c >= 0x60 && c <= 0x87) || c == 0x90 || c == 0x91 || (c >= 0xA0 && c <= 0xA5) ||
           (c >= 0xBA && c <= 0xC0) || (c >= 0xDB && c <= 0xDE) || c == 0xE2;
}

bool open_joysticks(Engine& e) {
    InputState& in = e.input;
    // At most 16 joysticks, so the highest code, joystick_code(15, 35) = 959, stays below
    // no_input_code (1023).
    in.joystick_count = std::clamp(e.host.joystick_count(), 0, joystick_limit);
    in.joystick_positions.fill(host::JoystickPosition{});
    in.joystick_connected.fill(false);
    return in.joystick_count > 0;
}

namespace {

// The pointer in a window's game pixels: the main window takes off where its frame is drawn
// (full screen or maximized) and scales by the size it is drawn at.
void place_pointer(Engine& e, int n, WindowRecord& w) {
    const host::MouseState mouse = e.host.mouse(n);
    const bool main = n == 0;
    const int offset_x = main ? e.display.offset_x : 0;
    const int offset_y = main ? e.display.offset_y : 0;
    const auto scale_x = [&](long long v) {
        // The product is computed in long long. Example: a client 1280 wide drawing a 640-wide
        // screen maps pointer x 400 to 200.
        return main && w.client_width > 0 ? static_cast<int>(v * w.screen_width / w.client_width) : static_cast<int>(v);
    };
    const auto scale_y = [&](long long v) {
        return main && w.client_height > 0 ? static_cast<int>(v * w.screen_height / w.client_height) : static_cast<int>(v);
    };
    w.mouse_x = scale_x(mouse.x - offset_x);
    w.mouse_y = scale_y(mouse.y - offset_y);
    w.mouse_outside = w.mouse_x < 0 || w.mouse_y < 0 || w.mouse_x >= w.screen_width || w.mouse_y >= w.screen_height;
    if (!w.mouse_outside) {
        w.mouse_far_outside = false;
        return;
    }
    // Around a full-screen frame the black margins still count as near the window.
    const int margin_x = scale_x(offset_x);
    const int margin_y = scale_y(offset_y);
    w.mouse_far_outside = !(-margin_x <= w.mouse_x && w.mouse_x < w.screen_width + margin_x &&
                            -margin_y <= w.mouse_y && w.mouse_y < w.screen_height + margin_y);
}

}  // namespace

void input_snapshot(Engine& e) {
    InputState& in = e.input;
    // The first window that is created, active and not minimized is used. With none, every sample
    // is zero and all codes read as released.
    in.active_window = -1;
    for (int n = 0; n < window_count; ++n) {
        const WindowRecord& w = e.windows[static_cast<std::size_t>(n)];
        if (w.created && w.active && !w.minimized) {
            in.active_window = n;
            break;
        }
    }
    if (in.active_window < 0) {
        in.sample.fill(0);
    } else {
        host::KeyboardState keys;
        e.host.keyboard_state(keys);
        std::copy(keys.begin(), keys.end(), in.sample.begin());
        for (std::size_t code = 0; code < in.pressed_since_snapshot.size(); ++code) {
            // Latched presses are forced down so that a press released between snapshots still
            // lasts one frame. taken_by_engine is checked afterwards and overrides the latch.
            if (in.pressed_since_snapshot[code]) in.sample[code] |= 0x80;
            if (in.taken_by_engine[code]) in.sample[code] = 0;
        }
    }
    // Cleared even when no window is active, so presses latched during that time are dropped.
    in.pressed_since_snapshot.fill(false);
    for (int n = 0; n < window_count; ++n) {
        WindowRecord& w = e.windows[static_cast<std::size_t>(n)];
        if (!w.created) {
            // Windows not yet created report position (0, 0) and count as far outside.
            w.mouse_x = w.mouse_y = 0;
            w.mouse_outside = w.mouse_far_outside = true;
            continue;
        }
        place_pointer(e, n, w);
    }
}

void poll_input(Engine& e) {
    InputState& in = e.input;
    if (in.mouse_enabled) {
        if (in.active_window >= 0) {
            if (e.windows[static_cast<std::size_t>(in.active_window)].mouse_far_outside) {
                // A press that starts far outside the window does not count; a held one stays.
                for (int code : mouse_codes) {
                    // Only codes not already held are cleared, so a drag that leaves the window
                    // keeps its button down.
                    if (in.hold[static_cast<std::size_t>(code)] <= 0) in.sample[static_cast<std::size_t>(code)] = 0;
                }
            } else {
                // When set, wheel direction becomes code 5 or 6 and movement becomes code 7 for
                // this poll.
                if (in.wheel_delta > 0) in.sample[5] = 0x80;
                if (in.wheel_delta < 0) in.sample[6] = 0x80;
                if (in.mouse_moved) in.sample[7] = 0x80;
            }
        }
        for (int code = 1; code <= 7; ++code) update_code(in, code);
        // Reset so each event counts for a single poll. While the mouse is disabled, events pile
        // up until it is enabled again.
        in.mouse_moved = false;
        in.wheel_delta = 0;
    }
    if (in.keyboard_enabled) {
        bool any = false;
        for (int code = 8; code < 256; ++code) {
            if (!is_tracked_key(code)) continue;
            update_code(in, code);
            any = any || (in.sample[static_cast<std::size_t>(code)] & 0x80) != 0;
        }
        // Any-key code: down while any tracked key is down. A second key pressed while another is
        // held does not make it 1 again.
        in.sample[0] = any ? 0x80 : 0;
        update_code(in, 0);
    }
    if (in.joystick_polling && in.joystick_count > 0) poll_joysticks(e);
    if (e.cursor.auto_hide_enabled) auto_hide_cursor(e);
    // Runs after auto-hide, so a request made in this poll reaches the host now.
    apply_cursor_request(e);
    for (WindowRecord& w : e.windows) {
        if (w.minimized) w.active = false;
    }
    pause_accounting(e);
}

void handle_input_event(Engine& e, const host::Event& event) {
    InputState& in = e.input;
    switch (event.kind) {
    case host::EventKind::mouse_move: in.mouse_moved = true; break;
    // Only the last wheel event of a frame is kept, so its sign decides the direction.
    case host::EventKind::mouse_wheel: in.wheel_delta = event.code; break;
    case host::EventKind::mouse_down:
        // The X buttons are latched but do not become last_button.
        if (event.code == 1 || event.code == 2 || event.code == 4) in.last_button = event.code;
        latch_press(in, event.code);
        break;
    case host::EventKind::key_up:
        // Masked to index the 256-entry array. Releasing the key ends the engine's claim on it.
        in.taken_by_engine[static_cast<std::size_t>(event.code & 0xFF)] = false;
        break;
    case host::EventKind::key_down:
        // F10, Alt and keys pressed with Alt are system keys: they are not remembered as the
        // last key.
        if (event.code != 0x79 && event.code != 0x12 && (event.modifiers & host::modifier_alt) == 0) {
            in.last_key = event.code;
        }
        latch_press(in, event.code);
        break;
    default: break;
    }
}

}  // namespace nv
