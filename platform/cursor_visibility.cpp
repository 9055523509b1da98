/*
 * Keeps cursor show and hide requests as one pending change and hands it to the host when apply
 * runs. shown follows the last request, not the host, so a repeated request is dropped. A show
 * followed by a hide before apply leaves only the hide.
 */
#include "platform/cursor_visibility.h"

#include "engine/engine.h"
#include "host/host.h"

namespace nv {

void request_cursor_show(Engine& e) {
    CursorVisibility& c = e.cursor;
    if (c.shown) return;
    e.windows[0].cursor_hidden_by_keyboard = false;
    c.pending = CursorVisibility::Request::show;
    c.shown = true;
}

void request_cursor_hide(Engine& e) {
    CursorVisibility& c = e.cursor;
    if (!c.shown) return;
    c.pending = CursorVisibility::Request::hide;
    c.shown = false;
}

void apply_cursor_request(Engine& e) {
    CursorVisibility& c = e.cursor;
    if (c.pending == CursorVisibility::Request::show) e.host.show_cursor(true);
    if (c.pending == CursorVisibility::Request::hide) e.host.show_cursor(false);
    c.pending = CursorVisibility::Request::none;
}

}  // namespace nv
