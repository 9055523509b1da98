/*
 * Moves a shown message on by one frame. Skip and advance inputs end click waits or set show-all,
 * and the layout step draws what is due. finish clears the wait byte once the message is inactive,
 * empty or done.
 */
#include "text/message_progress.h"

#include <algorithm>

#include "engine/engine.h"
#include "text/message_layout.h"

namespace nv {

namespace {

bool any_pressed(const InputState& in, const std::array<int, 4>& slots) {
    return std::any_of(slots.begin(), slots.end(), [&](int c) { return pressed_this_frame(in, c); });
}

bool any_held(const InputState& in, const std::array<int, 4>& slots) {
    return std::any_of(slots.begin(), slots.end(), [&](int c) { return held(in, c); });
}

// Ends a click wait: the delay clock restarts and the click element is stepped over.
void end_click_wait(MessageTextState& m) {
    m.click_wait = false;
    m.click_wait_counted = false;
    m.timing_restart = true;
    // The layout step stops on the click element without moving past it, so it is stepped over
    // here.
    ++m.element_index;
}

void finish(MessageTextState& m, std::uint8_t& message_wait) {
    m.click_wait_counted = false;
    clear_message(m);
    message_wait = 0;
}

}  // namespace

void message_progress_step(Engine& e, std::uint8_t& message_wait) {
    MessageTextState& m = e.message;
    if (m.display_active == 0) {
        finish(m, message_wait);
        return;
    }
    const bool skipping = any_held(e.input, m.skip_inputs);
    // This runs before layout so that this frame draws through. A click wait ended here lets
    // layout reach the next one, which the skip ends again below in the same frame.
    if (skipping) {
        if (m.click_wait) {
            end_click_wait(m);
        } else {
            m.show_all = true;
        }
    }
    run_progression_step(e);

    if (m.element_count == 0) {
        finish(m, message_wait);
        return;
    }
    if (any_pressed(e.input, m.advance_inputs) || skipping) {
        if (m.click_wait) {
            end_click_wait(m);
        } else if (m.elements_remain()) {
            m.show_all = true;
        }
    }
    if (!m.elements_remain()) {
        m.finished = true;
        finish(m, message_wait);
        return;
    }
    m.shown_this_frame = true;
}

}  // namespace nv
