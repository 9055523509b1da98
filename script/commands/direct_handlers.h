// The direct handlers of the two commands every counted loop runs: an integer assignment and
// the loop end. They are defined here, inline, so that the dispatch loop compiles them into
// itself instead of calling out for each command.
#pragma once

#include <cstdint>

#include "engine/engine.h"
#include "engine/error_report.h"
#include "script/integer_program.h"
#include "script/program.h"
#include "script/thread_context.h"
#include "script/vm_state.h"

namespace nv {

// The assignment command's general handler, which the direct ones fall back on.
int assign_command();
// What a direct assignment runs when its variables are not the integers it expected: the text
// assignment when the target holds texts, else the general handler.
int assign_other_types(Engine& e, const CommandEntry& command);

inline bool is_integer_scalar(const Variable& v) {
    return v.type == VariableType::integer && v.element_count > 0 && !v.integers.empty();
}

// A direct assignment's variables as it reads them: integer storage of one element at least.
inline bool is_direct_integer(const Variable& v) { return v.declared && is_integer_scalar(v); }

[[gnu::always_inline]] inline std::int64_t direct_leaf_value(Engine& e, const Variable* slots, const DirectLeaf& leaf) {
    return integer_leaf_value(e, slots, leaf.kind, leaf.variable, leaf.constant);
}

// Whether the target and the value's variables are as the direct assignment reads them.
bool direct_assignment_ready(const Variable* slots, const DirectOperands& a);

// `x = value` and `x op= value` with x a plain integer variable and the value a constant, a
// variable, or one operator between two of them: the commonest commands of loops, done without
// the general argument evaluation. The variable numbers were checked against the variable count
// when the script loaded; when a variable is not as expected at run time (x not an integer, say)
// the general handler runs instead.
[[gnu::always_inline]] inline int assign_integer_direct(Engine& e, ThreadContext&, const CommandEntry& command) {
    ScriptState& s = script_state(e);
    const DirectOperands& a = command.operands;
    Variable* const slots = s.variables.slots.data();
    Variable& x = slots[a.target];
    if (a.ready_layout != variable_layout()) [[unlikely]] {
        if (a.unready_layout == variable_layout() || !direct_assignment_ready(slots, a)) {
            a.unready_layout = variable_layout();
            return assign_other_types(e, command);
        }
        a.ready_layout = variable_layout();
    }
    // The last variable reference ends as the general evaluation leaves it: the value's last
    // variable, or the target when the value has none.
    VariableReference& last = s.evaluator.last;
    last.variable = a.target;
    std::int64_t number = direct_leaf_value(e, slots, a.left);
    if (a.left.kind != IntegerStep::Kind::constant) last.variable = a.left.variable;
    if (a.binary != 0) {
        number = apply_integer_operator(a.binary, number, direct_leaf_value(e, slots, a.right));
        if (a.right.kind != IntegerStep::Kind::constant) last.variable = a.right.variable;
    }
    last.element = 0;
    last.whole = false;
    last.subscript_count = 0;
    std::int64_t& element = x.integers[0];
    if (a.op == 0) {
        element = number;
    } else if (a.op == 1) {
        element = static_cast<std::int64_t>(static_cast<std::uint64_t>(element) + static_cast<std::uint64_t>(number));
    } else {
        assign_integer(x, 0, a.op, number);
    }
    return e.quit_request ? -1 : 0;
}

// Runs once per loop pass, so it touches only the thread.
inline int loop_end_direct(Engine&, ThreadContext& t, const CommandEntry&) {
    if (t.loop_depth == 0) {
        report_error_at_plain(108120, true);
        return -1;
    }
    LoopLevel& l = t.loops[static_cast<std::size_t>(t.loop_depth - 1)];
    if (l.limit != -1 && l.counter >= l.limit) {
        l = LoopLevel{};
        --t.loop_depth;
        return 0;
    }
    ++l.counter;
    t.block_depth = static_cast<std::int8_t>(l.saved_block_depth);
    t.program_counter = l.head;
    return 0;
}

}  // namespace nv
