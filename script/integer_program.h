// Running integer programs where the commands that run them can inline the common small ones: a
// single constant or variable, and one operator between two of them, run without a call.
#pragma once

#include <cstdint>

#include "script/expression.h"
#include "script/system_variable_readers.h"
#include "script/variables.h"
#include "script/vm_state.h"

namespace nv {

// The integer operators of the token path, on wrapping 64-bit arithmetic.
[[gnu::always_inline]] inline std::int64_t apply_integer_operator(char op, std::int64_t left, std::int64_t right) {
    const auto a = static_cast<std::uint64_t>(left);
    const auto b = static_cast<std::uint64_t>(right);
    switch (op) {
    case '+': return static_cast<std::int64_t>(a + b);
    case '-': return static_cast<std::int64_t>(a - b);
    case '*': return static_cast<std::int64_t>(a * b);
    case '/': return right == 0 ? 0 : right == -1 ? static_cast<std::int64_t>(0 - a) : left / right;
    case '%': return right == 0 || right == -1 ? 0 : left % right;
    case '=': return left == right;
    case '!': return left != right;
    case '<': return left < right;
    case '>': return left > right;
    case 'S': return left <= right;
    case 'Z': return left >= right;
    case 'A': return left != 0 && right != 0;
    case 'O': return left != 0 || right != 0;
    case '&': return left & right;
    case '|': return left | right;
    default: return left ^ right;  // '^'
    }
}

// Element 0 of a system variable, loop_counter without a call.
[[gnu::always_inline]] inline std::int64_t system_integer_value(Engine& e, std::int32_t variable) {
    if (variable == loop_counter_variable) return loop_counter_value(script_state(e).current);
    return read_system_integer(e, variable, 0);
}

// A constant or element 0 of a variable: nothing to report.
[[gnu::always_inline]] inline std::int64_t integer_leaf_value(Engine& e, const Variable* variables,
                                                             IntegerStep::Kind kind, std::int32_t variable,
                                                             std::int64_t constant) {
    switch (kind) {
    case IntegerStep::Kind::constant: return constant;
    case IntegerStep::Kind::user_variable: return variables[variable].integers[0];
    default: return system_integer_value(e, variable);
    }
}
[[gnu::always_inline]] inline std::int64_t integer_leaf_value(Engine& e, const Variable* variables,
                                                             const IntegerStep& step) {
    return integer_leaf_value(e, variables, step.kind, step.variable, step.constant);
}
// The leaf folded into an element or a binary_leaf step.
[[gnu::always_inline]] inline std::int64_t folded_leaf_value(Engine& e, const Variable* variables,
                                                            const IntegerStep& step) {
    return integer_leaf_value(e, variables, step.leaf_kind, step.leaf_variable, step.constant);
}

// The reset at the start of every evaluation. The last variable number and element are kept.
inline Evaluator& begin_evaluation(Engine& e, EvalMode mode) {
    Evaluator& ev = script_state(e).evaluator;
    ev.mode = mode;
    ev.top = 0;
    ev.subscript_depth = 0;
    ev.next_string = 1;
    ev.stack[0] = EvalSlot{};
    ev.last.whole = false;
    ev.last.subscript_count = 0;
    ev.last.subscripts[0] = 0;
    return ev;
}

// The result where the token path leaves it.
inline void finish_integer_program(Evaluator& ev, std::int64_t value, int top) {
    EvalSlot& result = ev.stack[0];
    result.integer = value;
    result.real = static_cast<double>(value);
    result.string = 0;
    ev.top = static_cast<std::uint16_t>(top);
}

// Ends the run of a program without subscripts: the last variable it read, and its result.
inline int finish_shaped_program(Evaluator& ev, const CompiledExpression& x, std::int64_t value, std::int64_t& out) {
    if (x.last_variable >= 0) {
        ev.last.variable = x.last_variable;
        ev.last.element = 0;
    }
    out = value;
    finish_integer_program(ev, value, 1);
    return 0;
}

inline bool is_small_program(const CompiledExpression& x) {
    return x.shape == CompiledExpression::Shape::leaf || x.shape == CompiledExpression::Shape::leaf_pair;
}

// A program of one leaf, or of two and an operator, run without a call.
[[gnu::always_inline]] inline int run_small_program(Engine& e, const CompiledExpression& x, std::int64_t& out) {
    ScriptState& s = script_state(e);
    const Variable* const variables = s.variables.slots.data();
    std::int64_t value = integer_leaf_value(e, variables, x.program[0]);
    if (x.shape == CompiledExpression::Shape::leaf_pair)
        value = apply_integer_operator(x.program[2].op, value, integer_leaf_value(e, variables, x.program[1]));
    return finish_shaped_program(s.evaluator, x, value, out);
}

// Whether evaluate_integer of a compiled expression runs its integer program.
inline bool integer_program_runs(Engine& e, int type_code, const CompiledExpression& x) {
    const Evaluator& ev = script_state(e).evaluator;
    return type_code != 2 && type_code != 4 && x.has_integer_program && !ev.address_mode && !ev.load_time_mode &&
           integer_program_ready(e, x);
}

// A whole evaluation in integer mode by the integer program (the evaluator's reset, then the
// run); only after a true `integer_program_ready`.
[[gnu::always_inline]] inline int evaluate_integer_program(Engine& e, const CompiledExpression& x, std::int64_t& out) {
    begin_evaluation(e, EvalMode::integer);
    return is_small_program(x) ? run_small_program(e, x, out) : run_integer_program(e, x, out);
}

// evaluate_integer of a compiled expression, its integer program run inline where it can.
[[gnu::always_inline]] inline int evaluate_integer_inline(Engine& e, int type_code, const CompiledExpression& x,
                                                         std::int64_t& out) {
    return integer_program_runs(e, type_code, x) ? evaluate_integer_program(e, x, out)
                                                 : evaluate_integer(e, type_code, x, out);
}

}  // namespace nv
