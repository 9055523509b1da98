/*
 * Evaluates the current command's arguments into numbered slots, maps each parameter id to its
 * slot, and checks values by check kind. evaluate takes the prepared descriptors of the current
 * command. Under the command's own opcode it uses their eval and check kinds; under another opcode
 * it uses the program's parameter table for that opcode. An integer argument that is a constant or
 * a user variable skips the evaluator through shortcut_value, which sets the evaluator's
 * last-reference fields as evaluation would. Raw arguments keep their expression, and
 * evaluate_raw_integer evaluates one later.
 */
#include "script/arguments.h"

#include "engine/engine.h"
#include "script/vm_state.h"

namespace nv {

namespace {

struct Range {
    std::uint32_t min;
    std::uint32_t max;
};

// Check kinds 3..22: minimum and maximum of the low 32 bits taken as unsigned.
constexpr Range ranges[] = {
    {0, 1},    {0, 2},    {0, 3},    {1, 3},    {0, 4},    {1, 8},    {0, 15},
    {0, 18},   {0, 256},  {1, 256},  {0, 512},  {0, 1024}, {1, 1024}, {128, 1024},
    {0, 2048}, {1, 2048}, {0, 8192}, {1, 8192}, {16, 8192}, {128, 8192},
};

// Null for an opcode or parameter id outside the program's tables.
const ParameterInfo* parameter_info(const Program& p, int opcode, int id) {
    if (opcode < 0 || static_cast<std::size_t>(opcode) >= p.commands.size()) return nullptr;
    const auto& params = p.commands[static_cast<std::size_t>(opcode)].parameters;
    if (id < 0 || static_cast<std::size_t>(id) >= params.size()) return nullptr;
    return &params[static_cast<std::size_t>(id)];
}

}  // namespace

bool shortcut_value(ScriptState& s, const PreparedArgument& a, std::int64_t& out) {
    Evaluator& ev = s.evaluator;
    // A constant leaves last.variable and last.element as they were; only whole and
    // subscript_count are reset below.
    if (a.shortcut == PreparedArgument::Shortcut::constant) {
        out = a.constant;
    } else if (a.shortcut == PreparedArgument::Shortcut::integer_variable) {
        const Variable* v = s.variables.find(a.variable);
        // System variables (numbers below first_user_variable), missing variables and variables
        // without storage fall back to the evaluator.
        if (v == nullptr || a.variable < first_user_variable || !v->has_storage()) return false;
        if (v->type == VariableType::integer) {
            out = v->integers[0];
        } else if (v->declared && v->type == VariableType::string) {
            out = 0;  // a text read in integer arithmetic leaves 0 as its number
        } else if (v->declared && v->type == VariableType::real) {
            out = truncate_to_int64(v->reals[0]);
        } else {
            return false;
        }
        // The argument refers to element 0 of the variable, with no subscripts.
        ev.last.variable = a.variable;
        ev.last.element = 0;
    } else {
        return false;
    }
    ev.last.whole = false;
    ev.last.subscript_count = 0;
    return true;
}

namespace {

int evaluate(Engine& e, int opcode, bool call_variant) {
    ScriptState& s = script_state(e);
    Arguments& args = s.args;
    // Only the ids of the previous command are set: clearing them is cheaper than the map.
    for (int i = 1; i <= args.count; ++i) {
        const std::uint8_t id = args.slots[static_cast<std::size_t>(i)].id;
        // Ids at or beyond parameter_id_count are never mapped, so they are skipped here too.
        if (id < parameter_id_count) args.map[id] = 0;
    }
    args.count = 0;
    // Without a current script the command has no arguments.
    if (s.current == nullptr || s.current->script < 0) return 0;
    ScriptRecord& script = s.program.scripts[static_cast<std::size_t>(s.current->script)];
    const auto command = static_cast<std::uint32_t>(s.current_command);
    const int count = script.argument_counts[command];
    // Descriptors were decoded for the command's own opcode; a handler evaluating for another
    // opcode looks its kinds up here.
    const bool own_opcode = script.opcodes[command] == opcode;
    const PreparedArgument* prepared = script.prepared_arguments(command);
    Evaluator& ev = s.evaluator;
    args.count = count;
    for (int i = 1; i <= count; ++i) {
        const PreparedArgument& a = prepared[i - 1];
        ArgumentSlot& slot = args.slots[static_cast<std::size_t>(i)];
        slot.id = a.id;
        slot.type_code = a.type_code;
        slot.op = a.op;
        slot.length = a.length;
        slot.offset = a.offset;
        // A repeated id overwrites the map, so the map names the last slot with that id.
        if (slot.id < parameter_id_count) args.map[slot.id] = static_cast<std::uint8_t>(i);
        // A descriptor out of range stops evaluation with fatal 900030; the slots already filled
        // keep their values.
        if (!a.in_range) {
            report_error_at_plain(900030, true);
            return -1;
        }
        int eval_kind = a.eval;
        int check = a.check;
        if (!own_opcode) {
            const ParameterInfo* info = parameter_info(s.program, opcode, slot.id);
            // An id missing from the other opcode's table is evaluated as an integer with no
            // check.
            eval_kind = info != nullptr ? info->eval : 0;
            check = info != nullptr ? info->check : 0;
        }
        slot.prepared = &a;
        // The shortcut serves only integer arguments decoded for this same opcode.
        const bool done = eval_kind == 0 && own_opcode && shortcut_value(s, a, slot.value);
        if (!done) {
            if (eval_kind == 0) {
                if (evaluate_integer(e, slot.type_code, *a.compiled, slot.value) != 0) return -1;
            } else if (eval_kind == 1) {
                // A call's target found when the script loaded is not needed as a text: its
                // expression is a constant text, so skipping it leaves nothing else different.
                if (!(call_variant && a.label >= 0 && own_opcode)) {
                    std::size_t length = 0;
                    // call evaluates text arguments with type code 3, whatever their own type code
                    // is.
                    const int type = call_variant ? 3 : slot.type_code;
                    if (evaluate_string(e, type, *a.compiled, slot.text, length) != 0) return -1;
                }
            } else {
                // Kind 2 and above are raw: the expression is kept unevaluated for the handler.
                slot.raw = a.expression;
            }
        }
        // A raw argument was not evaluated, so the last reference belongs to an earlier argument
        // and is not copied.
        if (eval_kind != 2) {
            slot.variable = ev.last.variable;
            slot.element = static_cast<std::int32_t>(ev.last.element);
            slot.whole = ev.last.whole;
        }
        // A failing check ends evaluation at this argument.
        if (check != 0 && check_argument(e, opcode, slot.id, check, slot.value) != 0) return -1;
    }
    return 0;
}

}  // namespace

int check_argument(Engine& e, int opcode, int parameter_id, int check_kind, std::int64_t value) {
    const Program& p = script_state(e).program;
    const ParameterInfo* info = parameter_info(p, opcode, parameter_id);
    const std::string& command = p.command_name(opcode);
    const std::string parameter = info != nullptr ? info->name : std::string();
    // Most kinds test the low 32 bits as unsigned, so -1 becomes 4294967295 and fails a 0..1024
    // range.
    const auto low = static_cast<std::uint32_t>(value);
    switch (check_kind) {
    case 1:
    case 2: {
        // Kinds 1 and 2 test the full 64-bit value against 0 or 1.
        const std::int64_t minimum = check_kind == 1 ? 0 : 1;
        if (value >= minimum) return 0;
        report_error_at(101010, true, command, parameter, value, minimum);
        return -1;
    }
    case 23:
        // Adding 1 wraps -1 to 0, so -1 and 0..0xFFFFFF pass. 0x1000000 becomes 0x1000001 and
        // fails.
        if (low + 1u <= 0x1000000u) return 0;
        report_error_at(101020, true, command, parameter, value);
        return -1;
    case 24:
        if (low <= 0xFFFFFFu) return 0;
        report_error_at(101030, true, command, parameter, value);
        return -1;
    case 25:
    case 26: {
        // Window 0's screen size sets the range: a width of 800 accepts 0..799.
        const WindowRecord& w = e.windows[0];
        const std::int64_t size = check_kind == 25 ? w.screen_width : w.screen_height;
        if (static_cast<std::int64_t>(low) <= size - 1) return 0;
        report_error_at(101000, true, command, parameter, value, std::int64_t{0}, size - 1);
        return -1;
    }
    case 27:
        // Kind 27 tests the full value: a value below 0 reports 101220, and one above 3 reports
        // 101210.
        if (value < 0) {
            report_error_at(101220, true, command, parameter, value);
            return -1;
        }
        if (value >= 4) {
            report_error_at(101210, true, command, parameter, value, std::int64_t{3});
            return -1;
        }
        return 0;
    default:
        if (check_kind >= 3 && check_kind <= 22) {
            // Kind k uses ranges[k - 3], so kind 10 is 0..18 and kind 15 is 1..1024.
            const Range r = ranges[check_kind - 3];
            if (low >= r.min && low <= r.max) return 0;
            report_error_at(101000, true, command, parameter, value, static_cast<std::int64_t>(r.min),
                            static_cast<std::int64_t>(r.max));
            return -1;
        }
        // Kind 0 and kinds above 27 take no check.
        return 0;
    }
}

int evaluate_arguments(Engine& e, int opcode) { return evaluate(e, opcode, false); }

int evaluate_raw_integer(Engine& e, const ArgumentSlot& slot, std::int64_t& out) {
    // The shortcut is tried first, as in argument evaluation.
    if (slot.prepared != nullptr && shortcut_value(script_state(e), *slot.prepared, out)) return 0;
    // If slot.raw still points at the descriptor's own expression, its compiled form is used; raw
    // bytes from elsewhere are evaluated as they are.
    if (slot.prepared != nullptr && slot.prepared->compiled != nullptr && slot.prepared->expression.data() == slot.raw.data()) {
        return evaluate_integer(e, slot.type_code, *slot.prepared->compiled, out);
    }
    return evaluate_integer(e, slot.type_code, slot.raw, out);
}
int evaluate_call_arguments(Engine& e, int opcode) { return evaluate(e, opcode, true); }

}  // namespace nv
