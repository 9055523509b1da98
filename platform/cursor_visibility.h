// Whether the engine wants the mouse cursor shown. Input switches, the cursor command and the
// keyboard auto-hide ask for changes; the input poll applies the pending one once per frame.
#pragma once

#include <cstdint>

namespace nv {

struct Engine;

struct CursorVisibility {
    enum class Request : std::uint8_t { none, show, hide };

    bool shown = true;             // the last request that was made
    Request pending = Request::none;
    bool auto_hide_enabled = true; // hide the cursor after keyboard use
    std::uint32_t auto_hide_delay_ms = 2500;
};

// Asks for the cursor to be shown (and forgets a hiding by keyboard use); nothing when the last
// request already showed it.
void request_cursor_show(Engine& e);
// Asks for the cursor to be hidden; nothing when the last request already hid it.
void request_cursor_hide(Engine& e);
// Carries out the pending request through the host and clears it.
void apply_cursor_request(Engine& e);

}  // namespace nv
