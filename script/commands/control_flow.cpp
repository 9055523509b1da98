// Jumps, calls and returns, conditional blocks, counted loops, waits, timers and the end.
#include "engine/engine.h"
#include "host/host.h"
#include "script/commands/commands.h"
#include "script/arguments.h"
#include "script/commands/direct_handlers.h"
#include "script/integer_program.h"
#include "script/interpreter.h"
#include "script/vm_state.h"

namespace nv {

namespace {

namespace op {
// The opcodes this file installs handlers for and names in its reports; those shared with
// nv::opcode carry the same numbers there (return_ is nv::opcode::ret).
constexpr int block_else = 11, end_engine = 12, jump = 28, call = 29, block_if = 30, block_skip = 31;
constexpr int block_break = 32, block_continue = 33, block_end = 34, label_exists = 38;
constexpr int loop_begin = 41, loop_break = 42, loop_continue = 43, loop_end = 44, return_ = 62;
constexpr int timer_control = 76, wait = 87, eval_only = 0;
}  // namespace op

// Built fresh at the start of each handler, so it always describes the command now running; the
// members initialize in declaration order, each from the one above it, so that order must stay.
struct Here {
    Engine& e = current_engine();
    ScriptState& s = script_state(e);
    ThreadContext& t = *s.current;
    ScriptRecord& script = s.program.scripts[static_cast<std::size_t>(t.script)];
    const std::uint32_t command = static_cast<std::uint32_t>(s.current_command);

    // The command name used in error reports.
    const std::string& name(int opcode) const { return s.program.command_name(opcode); }
    // The n-th argument descriptor of the running command in its script.
    DescriptorView descriptor(int n) { return script.descriptor(command, n); }
    // Handlers check this before reading a descriptor, since a damaged body can hold fewer
    // arguments than the command has.
    int argument_count() const { return script.argument_counts[command]; }
    // The raw expression bytes a descriptor points at, by its offset and length in the script.
    std::span<const std::uint8_t> expression_of(const DescriptorView& d) const {
        return script.expression(d.offset(), d.length());
    }
};

// Reports 101600 with the command's name and gives -1, the failure result the handlers here return
// directly.
int nesting_error(Here& h, int opcode) {
    report_error_at(101600, true, h.name(opcode), h.name(opcode), 64);
    return -1;
}

// Reports 101300 naming two commands and the opener that had to come first, as with a return at
// call depth 0 naming call.
int missing_opener(Here& h, int a, int b, int opener) {
    report_error_at(101300, true, h.name(a), h.name(b), h.name(opener));
    return -1;
}

// The count of levels a break or continue acts on: parameter 0, else 1.
std::int64_t level_count(Here& h) { return h.s.args.present(0) ? h.s.args.value(0) : 1; }

// A command of a damaged body without the descriptor it needs.
int missing_descriptor() {
    // Reports 900030 and gives -1; used when a command lacks a descriptor it must read.
    report_error_at_plain(900030, true);
    return -1;
}

// Evaluates the command's first prepared argument as an integer into `value`; used for the
// condition of if and else-if and the limit of loop_begin. A missing or out-of-range argument
// reports 900030.
int condition(Here& h, std::int64_t& value) {
    if (h.argument_count() < 1) return missing_descriptor();
    const PreparedArgument& a = h.script.prepared_arguments(h.command)[0];
    if (!a.in_range) {
        report_error_at_plain(900030, true);
        return -1;
    }
    return evaluate_integer(h.e, a.type_code, *a.compiled, value);
}

// Argument 0 names the label either as an index fixed by the compiler or as a text evaluated now
// and looked up by name.
int jump() {
    Here h;
    if (h.argument_count() < 1) return missing_descriptor();
    const DescriptorView d = h.descriptor(0);
    int label = -1;
    // When any of the top four bits of the length is set, the low 28 bits are the label index: a
    // length of 0x10000005 jumps to label 5.
    if ((d.length() & 0xF0000000u) != 0) {
        label = static_cast<int>(d.length() & 0x0FFFFFFFu);
    } else {
        std::string name;
        std::size_t length = 0;
        // The evaluation gives a text and a length; only the first `length` characters form the
        // name.
        if (evaluate_string(h.e, d.type_code(), h.expression_of(d), name, length) != 0) return -1;
        label = label_by_name(h.e, name.substr(0, length));
        if (label < 0) return -1;
    }
    // A resolved index past the label list reports 108180 with the number.
    if (static_cast<std::size_t>(label) >= h.s.program.labels.size()) {
        report_error_at(108180, true, std::to_string(label));
        return -1;
    }
    const Label& l = h.s.program.labels[static_cast<std::size_t>(label)];
    // A label's depths count from the start of its subroutine; inside a call the caller's saved
    // depths are added, so a label at block depth 1 reached from a call saved at depth 2 gives
    // depth 3.
    int block = l.block_depth;
    int loop = l.loop_depth;
    if (h.t.call_depth > 0) {
        const CallLevel& c = h.t.calls[static_cast<std::size_t>(h.t.call_depth - 1)];
        block += c.saved_block_depth;
        loop += c.saved_loop_depth;
    }
    // Checked before any thread state changes, so a failed jump leaves the depths as they were.
    if (block >= max_nesting) return nesting_error(h, op::block_if);
    if (loop >= max_nesting) return nesting_error(h, op::loop_begin);
    h.t.block_depth = static_cast<std::int8_t>(block);
    h.t.loop_depth = static_cast<std::int8_t>(loop);
    return go_to_label(h.e, h.t, label) != 0 ? -1 : 0;
}

// Reads parameter k of a call or return into `value`: an integer id, a float id evaluated from
// its raw expression, or a string id, the first present one.
int take_parameter(Here& h, int int_id, int float_id, int text_id, ParameterValue& value) {
    // The integer id is tried first, then the float id, then the text id; with none present the
    // value stays zeroed and not present.
    Arguments& a = h.s.args;
    // Cleared in place: the text keeps its buffer for the next call.
    value.integer = 0;
    value.real = 0;
    value.text.clear();
    value.present = false;
    if (a.present(int_id)) {
        value.integer = a.value(int_id);
        value.present = true;
    } else if (a.present(float_id)) {
        // The float parameter is evaluated from its raw slot with type code 2 rather than read as
        // an argument value.
        if (evaluate_float(h.e, 2, a.slot(float_id).raw, value.real) != 0) return -1;
        value.present = true;
    } else if (a.present(text_id)) {
        value.text = a.text(text_id);
        value.present = true;
    }
    return 0;
}

// Parameters go into call_parameters at the level the callee will run at, then the return point is
// recorded and the thread jumps to the target label.
int call() {
    Here h;
    if (evaluate_call_arguments(h.e, op::call) != 0) return -1;
    // The depth check comes before any parameter is written, so a refused call changes nothing.
    if (h.t.call_depth + 1 >= max_nesting) return nesting_error(h, op::call);
    const int level = h.t.call_depth + 1;
    // The callee runs at call_depth + 1 after the increment below, so it reads the slot with its
    // own depth.
    ParameterSet& params = h.t.call_parameters[static_cast<std::size_t>(level)];
    // Ids k, 10 + k and 20 + k are the integer, real and text values of parameter k, matching
    // call_int_param, call_real_param and call_text_param.
    for (int k = 1; k <= call_parameter_count; ++k) {
        if (take_parameter(h, k, 10 + k, 20 + k, params[static_cast<std::size_t>(k - 1)]) != 0) return -1;
    }
    int label = -1;
    // A label found at load wins; otherwise type_code | op << 8 is taken as a label index when
    // nonzero (type code 3 with op 1 gives 259), else the text is looked up by name.
    if (h.s.args.present(0)) {
        const ArgumentSlot& target = h.s.args.slot(0);
        const int resolved = target.type_code | (target.op << 8);
        if (target.prepared != nullptr && target.prepared->label >= 0) {
            label = target.prepared->label;
        } else {
            label = resolved != 0 ? resolved : label_by_name(h.e, target.text);
        }
    } else {
        // With no target argument, the lookup of an empty name decides the label.
        label = label_by_name(h.e, std::string());
    }
    if (label < 0) return -1;
    // The record at the current depth holds the return point, line and nesting depths that a
    // return restores.
    CallLevel& c = h.t.calls[static_cast<std::size_t>(h.t.call_depth)];
    c.return_command = h.t.program_counter;
    c.return_script = static_cast<std::uint16_t>(h.t.script);
    c.source_line = static_cast<std::int32_t>(h.script.lines[h.command]);
    c.saved_block_depth = static_cast<std::uint8_t>(h.t.block_depth);
    c.saved_loop_depth = static_cast<std::uint8_t>(h.t.loop_depth);
    // The depth rises only after the record is complete, then the jump follows.
    ++h.t.call_depth;
    return go_to_label(h.e, h.t, label) != 0 ? -1 : 0;
}

// A return at call depth 0 reports on a system thread; any other thread is removed and the handler
// gives -1.
int return_from_call() {
    Here h;
    if (evaluate_arguments(h.e, op::return_) != 0) return -1;
    if (h.t.call_depth == 0) {
        if (h.t.system_thread) return missing_opener(h, op::return_, op::return_, op::call);
        remove_thread(h.e, *h.s.current_node);
        return -1;
    }
    // Results go to the slot at call_depth - 1, the caller's depth once it is lowered below; ids k
    // - 1, 9 + k and 19 + k match return_int_param, return_real_param and return_text_param.
    ParameterSet& results = h.t.results[static_cast<std::size_t>(h.t.call_depth - 1)];
    for (int k = 1; k <= call_parameter_count; ++k) {
        if (take_parameter(h, k - 1, 9 + k, 19 + k, results[static_cast<std::size_t>(k - 1)]) != 0) return -1;
    }
    --h.t.call_depth;
    const CallLevel& c = h.t.calls[static_cast<std::size_t>(h.t.call_depth)];
    // The script is switched before the counter is set, as in go_to_label, and only when the
    // caller ran in another script.
    if (c.return_script != h.t.script && switch_script(h.e, h.t, c.return_script) != 0) return -1;
    h.t.program_counter = c.return_command;
    // A return from inside the subroutine's own ifs and loops leaves them: the caller gets back
    // the nesting it had at the call, so its loop_counter and its loop ends are its own again.
    // The callee only ever pushed above these depths, so the caller's levels are untouched.
    h.t.block_depth = static_cast<std::int8_t>(c.saved_block_depth);
    h.t.loop_depth = static_cast<std::int8_t>(c.saved_loop_depth);
    return 0;
}

// Descriptor 0 holds the next branch (else or else-if) at byte 16 when there are two arguments and
// the block's end at byte 28 when there are three.
int block_if() {
    Here h;
    if (h.t.block_depth + 1 >= max_nesting) return nesting_error(h, op::block_if);
    const DescriptorView d = h.descriptor(0);
    const std::uint32_t next_branch = h.argument_count() >= 2 ? d.u32_at(16) : 0;
    const std::uint32_t end_target = h.argument_count() >= 3 ? d.u32_at(28) : 0;
    // The level is pushed with this command as its head, so block_continue can come back and run
    // the if again.
    BlockLevel& b = h.t.blocks[static_cast<std::size_t>(h.t.block_depth++)];
    b.head = static_cast<std::int32_t>(h.command);
    b.end_target = static_cast<std::int32_t>(end_target);
    b.saved_loop_depth = static_cast<std::uint8_t>(h.t.loop_depth);
    std::int64_t value = 0;
    if (condition(h, value) != 0) return -1;
    // A false condition goes to the next branch, or to the end when there is none: next 0 with end
    // 40 continues at command 40.
    if (value == 0) h.t.program_counter = static_cast<std::int32_t>(next_branch != 0 ? next_branch : end_target);
    return 0;
}

// With no arguments nothing is done here; with a condition it acts as an else-if that on false
// moves to its own next branch or to the enclosing block's end.
int block_else() {
    Here h;
    if (h.t.block_depth == 0) return missing_opener(h, op::block_else, op::block_else, op::block_if);
    if (h.argument_count() == 0) return 0;
    std::int64_t value = 0;
    if (condition(h, value) != 0) return -1;
    if (value == 0) {
        const std::uint32_t next_branch = h.argument_count() >= 2 ? h.descriptor(0).u32_at(16) : 0;
        h.t.program_counter = next_branch != 0
                                  ? static_cast<std::int32_t>(next_branch)
                                  : h.t.blocks[static_cast<std::size_t>(h.t.block_depth - 1)].end_target;
    }
    return 0;
}

// Goes to the innermost block's end without popping it; the block end there does the pop.
int block_skip() {
    Here h;
    if (h.t.block_depth == 0) return missing_opener(h, op::block_else, op::block_else, op::block_if);
    h.t.program_counter = h.t.blocks[static_cast<std::size_t>(h.t.block_depth - 1)].end_target;
    return 0;
}

// Breaks out of n blocks: n - 1 levels are dropped and the jump goes to the nth level's end, whose
// block end pops it. At depth 3 with n 2, depth becomes 2 and blocks[1] gives the target.
int block_break() {
    Here h;
    if (evaluate_arguments(h.e, op::block_break) != 0) return -1;
    const std::int64_t n = level_count(h);
    // A count of zero or less does nothing.
    if (n <= 0) return 0;
    if (n > h.t.block_depth) return missing_opener(h, op::block_break, op::block_break, op::block_if);
    h.t.block_depth = static_cast<std::int8_t>(h.t.block_depth - (n - 1));
    const BlockLevel& b = h.t.blocks[static_cast<std::size_t>(h.t.block_depth - 1)];
    // The loop depth returns to what it was when that block opened, leaving loops started inside
    // it.
    h.t.loop_depth = static_cast<std::int8_t>(b.saved_loop_depth);
    h.t.program_counter = b.end_target;
    return 0;
}

// Drops all n levels and goes to the head of the nth, the if command itself, which pushes its
// level again and re-evaluates. At depth 3 with n 1, depth becomes 2 and blocks[2].head is the
// target.
int block_continue() {
    Here h;
    if (evaluate_arguments(h.e, op::block_continue) != 0) return -1;
    const std::int64_t n = level_count(h);
    if (n <= 0) return 0;
    if (n > h.t.block_depth) return missing_opener(h, op::eval_only, op::eval_only, op::block_if);
    h.t.block_depth = static_cast<std::int8_t>(h.t.block_depth - n);
    const BlockLevel& b = h.t.blocks[static_cast<std::size_t>(h.t.block_depth)];
    h.t.loop_depth = static_cast<std::int8_t>(b.saved_loop_depth);
    h.t.program_counter = b.head;
    return 0;
}

// Pops the innermost block and clears its end target.
int block_end() {
    Here h;
    if (h.t.block_depth == 0) return missing_opener(h, op::block_end, op::block_end, op::block_if);
    h.t.blocks[static_cast<std::size_t>(--h.t.block_depth)].end_target = 0;
    return 0;
}

// The limit comes from argument 0 and the end target from the length of descriptor 1; the limit is
// evaluated before the push, so a failed evaluation leaves the depth unchanged.
int loop_begin() {
    Here h;
    if (h.t.loop_depth + 1 >= max_nesting) return nesting_error(h, op::loop_begin);
    std::int64_t limit = 0;
    if (condition(h, limit) != 0) return -1;
    const std::uint32_t end_target = h.argument_count() >= 2 ? h.descriptor(1).length() : 0;
    LoopLevel& l = h.t.loops[static_cast<std::size_t>(h.t.loop_depth++)];
    // The head is the program counter as it stands when the loop starts.
    l.head = h.t.program_counter;
    l.saved_block_depth = static_cast<std::uint8_t>(h.t.block_depth);
    l.end_target = static_cast<std::int32_t>(end_target);
    l.counter = 1;
    l.limit = limit;
    // A limit of 0 skips the body: the counter is set to 0 and the thread moves to the end target.
    if (limit == 0) {
        l.counter = 0;
        h.t.program_counter = l.end_target;
    }
    return 0;
}

// The general handler runs the direct form with an empty command entry, so both paths share one
// loop step.
int loop_end() {
    Engine& e = current_engine();
    return loop_end_direct(e, *script_state(e).current, CommandEntry{});
}

// Shared by loop break (keep_count false) and loop continue (true): n - 1 levels are dropped, the
// block depth saved at the nth loop's start comes back, and the thread moves to that loop's end
// target.
int leave_loops(bool keep_count, int opcode) {
    Here h;
    if (evaluate_arguments(h.e, opcode) != 0) return -1;
    const std::int64_t n = level_count(h);
    if (n <= 0) return 0;
    if (n > h.t.loop_depth) return missing_opener(h, opcode, opcode, op::loop_begin);
    h.t.loop_depth = static_cast<std::int8_t>(h.t.loop_depth - (n - 1));
    LoopLevel& l = h.t.loops[static_cast<std::size_t>(h.t.loop_depth - 1)];
    h.t.block_depth = static_cast<std::int8_t>(l.saved_block_depth);
    // A break clears the level's counter and limit; a continue keeps them.
    if (!keep_count) {
        l.counter = 0;
        l.limit = 0;
    }
    h.t.program_counter = l.end_target;
    return 0;
}

int loop_break() { return leave_loops(false, op::loop_break); }
int loop_continue() { return leave_loops(true, op::loop_continue); }

// Parameter 0 is a wait in frames and parameter 1 one in milliseconds; the first nonzero one is
// set and the handler gives -1, otherwise 0.
int wait() {
    Here h;
    if (evaluate_arguments(h.e, op::wait) != 0) return -1;
    Arguments& a = h.s.args;
    if (a.present(0) && a.value(0) != 0) {
        h.t.wait_frames = static_cast<std::int32_t>(a.value(0));
        return -1;
    }
    if (a.present(1) && a.value(1) != 0) {
        // The deadline is the host clock in milliseconds plus the wait, in unsigned 32-bit
        // arithmetic.
        h.t.wait_until = h.e.host.now_ms() + static_cast<std::uint32_t>(a.value(1));
        return -1;
    }
    return 0;
}

// Parameter 0 sets window 0's close reason, parameter 1 sets never_pause only while the window is
// active, and parameters 2..5 drive timers 1..4.
int timer_control() {
    Here h;
    if (evaluate_arguments(h.e, op::timer_control) != 0) return -1;
    Arguments& a = h.s.args;
    if (a.present(0)) h.e.windows[0].close_reason = static_cast<std::uint8_t>(a.value(0));
    if (a.present(1) && h.e.window_active) h.e.never_pause = static_cast<std::uint8_t>(a.value(1)) != 0;
    const std::uint32_t now = h.e.host.now_ms();
    for (int k = 1; k <= 4; ++k) {
        if (!a.present(k + 1)) continue;
        StopwatchTimer& timer = h.s.timers[static_cast<std::size_t>(k)];
        const std::int64_t v = a.value(k + 1);
        // 0 stops a running timer and records when; 1 restarts a stopped one and adds the paused
        // span to its offset (stopped at 1000, resumed at 1500 adds 500). Other values, or a timer
        // already in that state, change nothing.
        if (v == 0 && timer.running) {
            timer.running = false;
            timer.stopped_at = now;
        } else if (v == 1 && !timer.running) {
            timer.offset += now - timer.stopped_at;
            timer.running = true;
        }
    }
    return 0;
}

// Parameter 0, when nonzero, asks for a restart; the quit itself is only requested here.
int end_engine() {
    Here h;
    if (evaluate_arguments(h.e, op::end_engine) != 0) return -1;
    if (h.s.args.present(0)) h.e.process.restart_request = static_cast<std::uint8_t>(h.s.args.value(0)) != 0;
    h.e.quit_request = true;
    return 0;
}

// Needs ids 1 and 2 present; writes 1 into the id 1 variable when the id 0 text names a label,
// else 0. Only a type mismatch (-2) fails the command.
int label_exists() {
    Here h;
    if (evaluate_arguments(h.e, op::label_exists) != 0) return -1;
    Arguments& a = h.s.args;
    if (!a.present(2) || !a.present(1)) return 0;
    const bool exists = a.present(0) && find_label(h.s.program, a.text(0)) >= 0;
    return store_integer(h.e, a.slot(1), exists ? 1 : 0) == -2 ? -1 : 0;
}

// Direct forms, chosen when a script loads, of the control flow that loops run: the same steps
// and reports as the handlers above, with what those look up at every run found at load.

// The value of an integer parameter of a call or a return, as the argument evaluation gives it.
int integer_parameter(Engine& e, const PreparedArgument& a, std::int64_t& out) {
    // A shortcut value is used when the argument has one; otherwise the compiled expression is
    // evaluated.
    if (shortcut_value(script_state(e), a, out)) return 0;
    return evaluate_integer_inline(e, a.type_code, *a.compiled, out);
}

// Parameters 1..10 of a call (ids `first_id` up), each its value or cleared, as take_parameter
// leaves them when only integer ids are present.
int take_integer_parameters(Engine& e, const DirectOperands& a, int first_id, ParameterSet& into) {
    // Every parameter is evaluated before `into` is touched, so a failure leaves the set as it
    // was. A parameter's id minus first_id picks its slot: id 3 of a call (first_id 1) fills slot
    // 2, id 3 of a return fills slot 3; slots not named end as 0 and not present.
    std::array<std::int64_t, call_parameter_count> values{};
    std::uint16_t present = 0;
    for (const PreparedArgument& p : a.parameters) {
        const int k = p.id - first_id;
        if (integer_parameter(e, p, values[static_cast<std::size_t>(k)]) != 0) return -1;
        present = static_cast<std::uint16_t>(present | (1u << k));
    }
    for (int k = 0; k < call_parameter_count; ++k) {
        ParameterValue& value = into[static_cast<std::size_t>(k)];
        value.integer = values[static_cast<std::size_t>(k)];
        value.real = 0;
        value.text.clear();
        value.present = ((present >> k) & 1u) != 0;
    }
    return 0;
}

int block_if_direct(Engine& e, ThreadContext& t, const CommandEntry& command) {
    const DirectOperands& a = command.operands;
    // At the nesting limit the general handler runs, so the report is made in one place.
    if (t.block_depth + 1 >= max_nesting) return block_if();
    BlockLevel& b = t.blocks[static_cast<std::size_t>(t.block_depth++)];
    // The head is the running command, as in block_if.
    b.head = script_state(e).current_command;
    b.end_target = a.end_target;
    b.saved_loop_depth = static_cast<std::uint8_t>(t.loop_depth);
    std::int64_t value = 0;
    if (evaluate_integer_inline(e, a.parameters[0].type_code, *a.parameters[0].compiled, value) != 0) return -1;
    if (value == 0) t.program_counter = a.next_branch != 0 ? a.next_branch : a.end_target;
    return 0;
}

int block_end_direct(Engine&, ThreadContext& t, const CommandEntry&) {
    // With no open block the general handler runs to make the report.
    if (t.block_depth == 0) return block_end();
    t.blocks[static_cast<std::size_t>(--t.block_depth)].end_target = 0;
    return 0;
}

// The label and source line were fixed at load; the steps match call with only integer parameters.
int call_direct(Engine& e, ThreadContext& t, const CommandEntry& command) {
    const DirectOperands& a = command.operands;
    // At the nesting limit the general handler runs and makes the report.
    if (t.call_depth + 1 >= max_nesting) return call();
    const int level = t.call_depth + 1;
    if (take_integer_parameters(e, a, 1, t.call_parameters[static_cast<std::size_t>(level)]) != 0) return -1;
    CallLevel& c = t.calls[static_cast<std::size_t>(t.call_depth)];
    c.return_command = t.program_counter;
    c.return_script = static_cast<std::uint16_t>(t.script);
    c.source_line = a.line;
    c.saved_block_depth = static_cast<std::uint8_t>(t.block_depth);
    c.saved_loop_depth = static_cast<std::uint8_t>(t.loop_depth);
    ++t.call_depth;
    return go_to_label(e, t, a.label) != 0 ? -1 : 0;
}

int return_direct(Engine& e, ThreadContext& t, const CommandEntry& command) {
    // At call depth 0 the general handler decides between the report and removing the thread.
    if (t.call_depth == 0) return return_from_call();
    if (take_integer_parameters(e, command.operands, 0, t.results[static_cast<std::size_t>(t.call_depth - 1)]) != 0)
        return -1;
    --t.call_depth;
    const CallLevel& c = t.calls[static_cast<std::size_t>(t.call_depth)];
    if (c.return_script != t.script && switch_script(e, t, c.return_script) != 0) return -1;
    t.program_counter = c.return_command;
    t.block_depth = static_cast<std::int8_t>(c.saved_block_depth);
    t.loop_depth = static_cast<std::int8_t>(c.saved_loop_depth);
    return 0;
}

// An argument the direct forms evaluate: decoded, in range, unchecked, read as an integer, and
// either a shortcut or an integer program (anything else stays with the general handlers).
bool plain_integer_argument(const PreparedArgument& a) {
    // Type codes 1 and 3 are the integer modes; eval 0 is integer evaluation and check 0 means no
    // argument check.
    const bool integer_mode = a.type_code == 1 || a.type_code == 3;
    return a.in_range && a.eval == 0 && a.check == 0 && a.compiled != nullptr &&
           (a.shortcut != PreparedArgument::Shortcut::none || (integer_mode && a.compiled->has_integer_program));
}

// The parameters of a call (ids 1..10) or a return (ids 0..9), when every one is a plain
// integer; the call's target (id 0, its label found at load) is left out.
bool integer_parameters(std::span<const PreparedArgument> arguments, int first_id, bool skip_target,
                        DirectOperands& operands) {
    // For a call, argument 0 must be the target with a label found at load, string evaluation
    // (eval 1) and in range; every later argument must have an id in the integer range and be a
    // plain integer, so a real or text parameter (ids 11..30 of a call) keeps the general handler.
    std::size_t first = 0;
    if (skip_target) {
        if (arguments.empty() || arguments[0].id != 0 || arguments[0].label < 0 || arguments[0].eval != 1 ||
            !arguments[0].in_range)
            return false;
        operands.label = arguments[0].label;
        first = 1;
    }
    for (std::size_t n = first; n < arguments.size(); ++n) {
        const PreparedArgument& p = arguments[n];
        if (p.id < first_id || p.id >= first_id + call_parameter_count || !plain_integer_argument(p)) return false;
    }
    operands.parameters = arguments.subspan(first);
    return true;
}

}  // namespace

// The general handlers stay in use whenever this gives nullptr.
DirectHandler direct_control_flow_handler(int opcode, std::span<const PreparedArgument> arguments, std::uint32_t line,
                                          DirectOperands& operands) {
    switch (opcode) {
    case op::block_if: {
        // An if qualifies when its condition is decoded, in range, compiled and of a type code
        // other than 2 or 4; its next branch and end come from the lengths of arguments 1 and 2.
        if (arguments.empty()) return nullptr;
        const PreparedArgument& condition = arguments[0];
        if (!condition.in_range || condition.compiled == nullptr || condition.type_code == 2 || condition.type_code == 4)
            return nullptr;
        operands.parameters = arguments.first(1);
        operands.next_branch = arguments.size() >= 2 ? static_cast<std::int32_t>(arguments[1].length) : 0;
        operands.end_target = arguments.size() >= 3 ? static_cast<std::int32_t>(arguments[2].length) : 0;
        return block_if_direct;
    }
    // A block end needs no operands, so it always gets the direct form.
    case op::block_end: return block_end_direct;
    case op::call:
        if (!integer_parameters(arguments, 1, true, operands)) return nullptr;
        operands.line = static_cast<std::int32_t>(line);
        return call_direct;
    case op::return_: return integer_parameters(arguments, 0, false, operands) ? return_direct : nullptr;
    default: return nullptr;
    }
}

// Reports 108180 with the name when no label has it, and gives -1.
int label_by_name(Engine& e, const std::string& name) {
    const int label = find_label(script_state(e).program, name);
    if (label < 0) report_error_at(108180, true, name);
    return label;
}

// Switches the thread's script when the label lies in another, then sets the counter to the
// label's command; nesting depths are left to the caller.
int go_to_label(Engine& e, ThreadContext& t, int label_index) {
    const Label& l = script_state(e).program.labels[static_cast<std::size_t>(label_index)];
    if (l.script != t.script && switch_script(e, t, l.script) != 0) return -1;
    t.program_counter = static_cast<std::int32_t>(l.command);
    return 0;
}

// Installs this file's general handlers by opcode; the direct forms are chosen per command at load
// instead.
void install_control_flow_handlers(HandlerTable& table) {
    table[op::block_else] = block_else;
    table[op::end_engine] = end_engine;
    table[op::jump] = jump;
    table[op::call] = call;
    table[op::block_if] = block_if;
    table[op::block_skip] = block_skip;
    table[op::block_break] = block_break;
    table[op::block_continue] = block_continue;
    table[op::block_end] = block_end;
    table[op::label_exists] = label_exists;
    table[op::loop_begin] = loop_begin;
    table[op::loop_break] = loop_break;
    table[op::loop_continue] = loop_continue;
    table[op::loop_end] = loop_end;
    table[op::return_] = return_from_call;
    table[op::timer_control] = timer_control;
    table[op::wait] = wait;
}

}  // namespace nv
