#include "engine/main_loop.h"

#include "devtools/debug_overlay.h"

#include "engine/engine.h"
#include "engine/subsystems.h"
#include "host/host.h"
#include "platform/windows.h"

namespace nv {

namespace {

// Composition is skipped after a late frame and while a movie covers the window.
bool composition_gate_open(const Engine& e) {
    if (e.clock.skip_next_composition) return false;
    return e.user_config.movie_method == 0 ? !e.movie_flag_a : !e.movie_flag_b;
}

// What the frame left the game waiting for, for hosts that key input to it.
host::FrameState frame_state_for_host(const Engine& e, bool picture_changed) {
    const MessageTextState& m = e.message;
    host::FrameState s;
    s.frame = e.frame_steps;
    s.click_waits = m.click_waits_begun;
    s.message_ends = m.message_end_waits_begun;
    s.click_waiting = m.click_wait_counted;
    s.message_end_waiting = m.click_wait_counted && m.click_wait_ends_message;
    s.message_shown = m.shown_this_frame;
    s.picture_changed = picture_changed;
    return s;
}

}  // namespace

void drain_messages(Engine& e) {
    host::Event event;
    while (e.host.poll_event(event)) {
        // The engine's menus take the input meant for them, and all of it while one is open.
        if (handle_menu_event(e, event)) continue;
        switch (event.kind) {
        case host::EventKind::key_down:
        case host::EventKind::key_up:
            // The engine's own keys (full screen, window size) never reach the game.
            if ((event.kind == host::EventKind::key_down && toggle_debug_overlay(e, event.code & 0xFF, event.modifiers)) ||
                handle_window_key(e, event))
                e.input.taken_by_engine[static_cast<std::size_t>(event.code & 0xFF)] = true;
            else handle_input_event(e, event);
            break;
        case host::EventKind::mouse_move:
        case host::EventKind::mouse_down:
        case host::EventKind::mouse_up:
        case host::EventKind::mouse_wheel:
            handle_input_event(e, event);
            break;
        default:
            handle_window_event(e, event);
            break;
        }
    }
    std::lock_guard<std::mutex> guard(e.engine_lock);
    while (!e.posted.empty()) {
        const PostedMessage message = e.posted.front();
        e.posted.pop_front();
        if (message == PostedMessage::close_window) {
            // Closing the main window destroys it, which ends the loop.
            e.posted.push_back(PostedMessage::quit);
        } else {
            e.running = false;
            return;
        }
    }
}

void run_main_loop(Engine& e) {
    e.running = true;
    drain_messages(e);
    while (e.running) {
        if (e.quit_request) {
            e.host.sleep_ms(1);
        } else {
            input_snapshot(e);
            if (e.config.background_script_mode) {
                e.host.main_thread_pause();
            } else if (frame_step(e)) {
                issue_quit_request();
            }
        }
        drain_messages(e);
    }
}

bool frame_step(Engine& e) {
    if (e.close_box_open) return false;
    if (e.quit_request) return true;

    if (menus_open(e)) {
        // The game waits while the player chooses from a menu, as it does in a window system's
        // menu loop; the frames go on only to draw the menus.
        menu_tracking_step(e);
        pace_frame(e.clock, e.host);
        ++e.frame_steps;
        e.host.frame_state(frame_state_for_host(e, false));
        e.host.end_frame(e.frame_steps);
        return e.quit_request;
    }

    if (e.frame_style_countdown > 0 && --e.frame_style_countdown == 0 && !e.config.resizable &&
        !e.display.full_screen) {
        e.host.set_window_style(0, main_window_style(e, e.windows[0].maximized));
    }

    poll_input(e);

    e.message.shown_this_frame = false;
    do {
        e.clock.run_again = false;
        ++e.clock.frame_counter;
        run_frame_pass(e);
        if (e.quit_request) return true;
    } while (e.clock.run_again);
    run_movie_step(e);

    if (composition_gate_open(e)) {
        redraw_windows_when_asked(e);
        for (int w = 0; w < window_count; ++w) {
            if (compose_window(e, w)) return true;
        }
    }

    if (!e.first_frame_done) {
        e.first_frame_done = true;
        if (e.windows[0].show_on_first_frame) {
            e.host.show_window(0, true);
            e.windows[0].shown = true;
        }
    }

    const bool skip_next = pace_frame(e.clock, e.host);
    update_menu_bar(e);

    bool picture_changed = false;
    if (composition_gate_open(e)) {
        for (int w = 0; w < window_count; ++w) {
            picture_changed = picture_changed || window_picture_changes(e, w);
            if (!present_window(e, w)) return true;
        }
        ++e.clock.composed_this_second;
        update_window_areas(e);
        reset_change_rectangles(e);
    }

    // A movie's new picture changes what the player sees as much as a composed frame does.
    picture_changed = picture_changed || movie_picture_changed(e);

    run_requested_popup_menu(e);

    e.clock.skip_next_composition = skip_next;
    ++e.frame_steps;
    e.host.frame_state(frame_state_for_host(e, picture_changed));
    e.host.end_frame(e.frame_steps);
    return e.quit_request;
}

void start_script_thread(Engine& e) {
    {
        std::lock_guard<std::mutex> guard(e.engine_lock);
        e.script_thread_state = ThreadCompletion::running;
    }
    e.host.frame_thread_started();
    e.script_thread = std::thread([&e] {
        do {
            e.host.frame_thread_turn();
        } while (!frame_step(e));
        issue_quit_request();
        {
            std::lock_guard<std::mutex> guard(e.engine_lock);
            e.script_thread_state = ThreadCompletion::finished;
        }
        e.host.frame_thread_ended();
    });
}

void join_script_thread(Engine& e) {
    if (e.script_thread.joinable()) e.script_thread.join();
}

}  // namespace nv
