#include "script/interpreter.h"

#include "audio/movie_commands.h"
#include "audio/sound_commands.h"
#include "engine/engine.h"
#include "engine/error_texts.h"
#include "engine/main_loop.h"
#include "graphics/layer_commands.h"
#include "host/host.h"
#include "save/save_commands.h"
#include "platform/file_commands.h"
#include "platform/menus.h"
#include "platform/os_service_commands.h"
#include "platform/window_commands.h"
#include "script/commands/commands.h"
#include "script/commands/direct_handlers.h"
#include "script/compiled_file.h"
#include "script/vm_state.h"
#include "text/message_progress.h"

namespace nv {

namespace {

// The two commands of a tight loop get call sites of their own: a single indirect call that
// alternates between them mispredicts on every pass with some code layouts, which more than
// doubles the time of such a loop.
[[gnu::always_inline]] inline int run_command(Engine& e, ThreadContext& t, const CommandEntry& c) {
    if (c.direct == assign_integer_direct) return assign_integer_direct(e, t, c);
    if (c.direct == loop_end_direct) return loop_end_direct(e, t, c);
    return c.direct != nullptr ? c.direct(e, t, c) : c.handler();
}

// Before a command of a paused engine: waits until the pause ends, then runs it.
int run_after_pause(Engine& e, ThreadContext& t, const CommandEntry& c) {
    while (e.paused) {
        pause_accounting(e);
        if (!e.paused) break;
        drain_messages(e);
        if (!e.running || e.quit_request) return 1;
        e.host.sleep_ms(10);
    }
    return run_command(e, t, c);
}

// In debug mode, moving the pointer through all four corners of the screen offers to quit.
void check_hot_corners(Engine& e) {
    ScriptState& s = script_state(e);
    if (++s.debug_command_count % 1024 != 0) return;
    const host::MouseState m = e.host.mouse(0);
    const int w = e.process.desktop_width;
    const int h = e.process.desktop_height;
    if (m.x <= 8 && m.y <= 8) s.hot_corners |= 1;
    if (m.x <= 8 && m.y >= h - 9) s.hot_corners |= 2;
    if (m.x >= w - 9 && m.y <= 8) s.hot_corners |= 4;
    if (m.x >= w - 9 && m.y >= h - 9) s.hot_corners |= 8;
    if (s.hot_corners != 15) return;
    s.hot_corners = 0;
    const auto answer = e.host.message_box(
        sjis(u8"[デバッグ機能]"),
        sjis(u8"マウスによる画面四隅への移動を検出しました。\n\n強制的に終了します。よろしいですか？"),
        host::MessageBoxButtons::yes_no);
    if (answer == 0) e.quit_request = true;
}

// A run of direct commands, from the thread's program counter (a direct command there). None of
// them switches scripts, removes a thread, pauses the engine or changes the command observer or
// debug mode, so those checks wait for the next other command; the run ends there, at the end
// of the script, or when a command stops the thread or the engine. Returns the last result.
[[gnu::always_inline]] inline int run_direct_commands(Engine& e, ThreadContext& t, const ScriptRecord& script) {
    ScriptState& s = script_state(e);
    const CommandEntry* const entries = script.entries.data();
    const std::uint32_t count = script.command_count;
    const std::int32_t script_number = t.script;
    auto index = static_cast<std::uint32_t>(t.program_counter);
    for (;;) {
        t.program_counter = static_cast<std::int32_t>(index + 1);
        s.current_command = static_cast<std::int32_t>(index);
        const CommandEntry& command = entries[index];
        int result = 0;
        // The next command in a register where it is known: reading the counter back from
        // memory after every command would put a store and a load on every command's path.
        if (command.direct == assign_integer_direct) {
            result = assign_integer_direct(e, t, command);
            ++index;  // an assignment never moves the counter
        } else {
            result = command.direct == loop_end_direct ? loop_end_direct(e, t, command) : command.direct(e, t, command);
            // A negative counter turns into a huge index and fails the comparison below.
            index = static_cast<std::uint32_t>(t.program_counter);
        }
        if (result != 0 || e.quit_request || e.paused) [[unlikely]] return result;
        if (t.script != script_number || index >= count || entries[index].direct == nullptr) return 0;
    }
}

// The innermost loop of the VM: kept to the checks every command needs. The script record is
// looked up again only when the thread moves to another script (the records never move once
// the program is loaded).
void run_thread(Engine& e, ThreadContext& t) {
    ScriptState& s = script_state(e);
    s.current_unlinked = false;
    std::int32_t script_number = -1;
    const ScriptRecord* script = nullptr;
    while (!e.quit_request) {
        if (t.script != script_number || script == nullptr) [[unlikely]] {
            if (t.script < 0) return;  // not positioned at a label yet
            script_number = t.script;
            script = &s.program.scripts[static_cast<std::size_t>(script_number)];
        }
        // A negative counter turns into a huge index and fails the same comparison.
        const auto index = static_cast<std::uint32_t>(t.program_counter);
        if (index >= script->command_count) [[unlikely]] {
            report_error_at_plain(900032, true);
            return;
        }
        const CommandEntry& command = script->entries[index];
        if (command.direct != nullptr && !s.command_observer && !e.config.debug_mode && !e.paused) {
            if (static_cast<std::uint8_t>(run_direct_commands(e, t, *script)) != 0) return;
            continue;
        }
        t.program_counter = static_cast<std::int32_t>(index + 1);
        s.current_command = static_cast<std::int32_t>(index);
        if (s.command_observer) [[unlikely]] s.command_observer(e);
        const auto result = static_cast<std::uint8_t>(
            e.paused && !e.never_pause ? run_after_pause(e, t, command) : run_command(e, t, command));
        if (e.config.debug_mode) [[unlikely]] check_hot_corners(e);
        if (result != 0 || s.current_unlinked) return;
    }
}

}  // namespace

int default_handler() {
    report_error_at_plain(900050, true);
    return -1;
}

int empty_handler() { return 0; }

int arguments_only_handler() {
    Engine& e = current_engine();
    const int opcode = script_state(e).program.scripts[static_cast<std::size_t>(script_state(e).current->script)]
                           .opcodes[static_cast<std::size_t>(script_state(e).current_command)];
    return evaluate_arguments(e, opcode) != 0 ? -1 : 0;
}

void install_handlers(Engine& e) {
    auto& table = script_state(e).program.handler_table;
    table.fill(default_handler);
    for (int op : {9, 37, 60, 63, 65, 66, 67}) table[static_cast<std::size_t>(op)] = empty_handler;
    for (int op : {0, 14, 52, 53, 54, 59, 71, 83}) table[static_cast<std::size_t>(op)] = arguments_only_handler;
    install_control_flow_handlers(table);
    install_variable_handlers(table);
    install_thread_handlers(table);
    install_utility_handlers(table);
    install_graphics_handlers(table);
    install_text_handlers(table);
    install_sound_handlers(table);
    install_movie_handlers(table);
    install_save_handlers(table);
    install_file_command_handlers(table);
    install_os_service_handlers(table);
    install_menu_handlers(table);
    install_window_handlers(table);
}

DirectHandler direct_handler(int opcode, std::span<const PreparedArgument> arguments, std::uint32_t line,
                             std::size_t variable_count, DirectOperands& operands) {
    constexpr int assign = 39, loop_end = 44;
    switch (opcode) {
    case assign: return direct_assign_handler(arguments, variable_count, operands);
    case loop_end: return loop_end_direct;
    default: return direct_control_flow_handler(opcode, arguments, line, operands);
    }
}

void frame_pass(Engine& e, TreeNode& group) {
    ScriptState& s = script_state(e);
    for (int i = group.child_count; i >= 1; --i) {
        if (e.quit_request) return;
        TreeNode* child = child_by_position(group, i);
        if (child == nullptr) continue;
        if (child->is_folder) {
            frame_pass(e, *child);
            continue;
        }
        ThreadContext* t = thread_context(child);
        if (t == nullptr || t->run_flags[0] == 0 || t->run_flags[1] == 0) continue;
        s.current = t;
        s.current_node = child;
        if (t->last_frame == e.clock.frame_counter) continue;
        t->last_frame = e.clock.frame_counter;
        if (t->message_wait != 0) {
            message_progress_step(e, t->message_wait);
            if (t->message_wait != 0) continue;
        }
        if (t->wait_frames != 0) --t->wait_frames;
        if (t->wait_until != 0 &&
            static_cast<std::int32_t>(e.host.now_ms() - t->wait_until) >= 0) {
            t->wait_until = 0;
        }
        if (t->wait_frames != 0 || t->wait_until != 0) continue;
        run_thread(e, *t);
    }
}

void pause_accounting(Engine& e) {
    ScriptState& s = script_state(e);
    if (e.never_pause) {
        e.paused = false;
        return;
    }
    const bool active = e.window_active;
    if (!active && !e.paused) {
        e.paused = true;
        s.pause_start = e.host.now_ms();
    } else if (active && e.paused) {
        const std::uint32_t d = e.host.now_ms() - s.pause_start;
        for (int k = 1; k <= 4; ++k) {
            if (s.timers[static_cast<std::size_t>(k)].running) s.timers[static_cast<std::size_t>(k)].offset += d;
        }
        e.paused = false;
        s.pause_start = 0;
    }
}

int switch_script(Engine& e, ThreadContext& thread, int script) {
    const int loaded = load_script(e, script);
    if (loaded == read_not_found) {
        report_error_at(104060, true, script_body_name(script));
        return -1;
    }
    if (loaded != read_ok) {
        // The body is there but damaged. The file layer reports its own failures (all fatal)
        // except a short read; that one and a malformed body are reported here.
        if (!e.quit_request) report_error_at(damaged_compiled_file_error, true, script_body_name(script));
        return -1;
    }
    thread.script = script;
    return 0;
}

std::int64_t stopwatch_value(Engine& e, int k) {
    const StopwatchTimer& t = script_state(e).timers[static_cast<std::size_t>(k)];
    const std::uint32_t now = t.running ? e.host.now_ms() : t.stopped_at;
    return static_cast<std::uint32_t>(now - t.offset);
}

void remove_thread(Engine& e, TreeNode& node) {
    ScriptState& s = script_state(e);
    if (&node == s.current_node) {
        s.current_unlinked = true;
        s.retired.push_back(detach_node(node));
    } else {
        unlink_node(node);
    }
}

}  // namespace nv
