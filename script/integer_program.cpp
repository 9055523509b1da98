// The integer program of a compiled expression: integer constants, integer variables (user or
// system, plain or through subscripts) and the integer operators, run on a stack of int64 values
// without the evaluator's slots, string buffers and per-token calls. It gives exactly what the
// token-by-token path gives in integer arithmetic, including the last variable reference and
// the out-of-range report; anything else it leaves to that path.
#include <algorithm>
#include <cstring>

#include "engine/engine.h"
#include "script/integer_program.h"
#include "script/system_variable_readers.h"
#include "script/variables.h"
#include "script/vm_state.h"

namespace nv {

namespace {

// Programs deeper than this are rare enough to leave to the token path.
constexpr std::uint16_t program_stack_size = 64;

// The same sixteen bytes, in the same order, as flat_operators. Any other opcode ends compilation
// of the integer program.
bool is_integer_operator(std::uint8_t op) {
    switch (op) {
    case '+': case '-': case '*': case '/': case '%': case '=': case '!': case '<': case '>':
    case 'S': case 'Z': case 'A': case 'O': case '&': case '|': case '^': return true;
    default: return false;
    }
}

template <class T>
T read_operand(std::span<const std::uint8_t> op) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < sizeof(T) && i < op.size(); ++i) v |= static_cast<std::uint64_t>(op[i]) << (8 * i);
    T out;
    std::memcpy(&out, &v, sizeof(T));
    return out;
}

// A leaf pushes exactly one value and pops nothing.
bool is_leaf(const IntegerStep& step) {
    return step.kind == IntegerStep::Kind::constant || step.kind == IntegerStep::Kind::user_variable ||
           step.kind == IntegerStep::Kind::system_variable;
}

// An element read through one subscript that is a constant or a variable (the commonest form)
// becomes one step: its placeholder is pushed where the element ends, so the stack positions of
// the other steps stay as they are.
void fuse_elements(std::vector<IntegerStep>& program) {
    // Turns open_subscripts, leaf, close_subscripts (same position) into one element step carrying
    // the leaf's kind, variable and constant. For example [V a, H i, )] becomes [element a[i]].
    // The open step keeps its own variable and position.
    std::vector<IntegerStep> fused;
    fused.reserve(program.size());
    for (const IntegerStep& step : program) {
        const std::size_t n = fused.size();
        if (step.kind == IntegerStep::Kind::close_subscripts && n >= 2 && is_leaf(fused[n - 1]) &&
            fused[n - 2].kind == IntegerStep::Kind::open_subscripts && fused[n - 2].position == step.position) {
            // The leaf is copied before pop_back removes it. The reference to fused[n - 2] stays
            // valid because only the last entry is removed.
            const IntegerStep subscript = fused[n - 1];
            IntegerStep& element = fused[n - 2];
            element.kind = IntegerStep::Kind::element;
            element.leaf_kind = subscript.kind;
            element.leaf_variable = subscript.variable;
            element.constant = subscript.constant;
            fused.pop_back();
            continue;
        }
        fused.push_back(step);
    }
    program = std::move(fused);
}

// The steps of a program without subscripts run through one switch on a code that says the
// step's kind, its operator and where its right operand comes from.
constexpr char flat_operators[] = {'+', '-', '*', '/', '%', '=', '!', '<', '>', 'S', 'Z', 'A', 'O', '&', '|', '^'};
// Codes 0 to 3 are the unary forms. Binary codes are binary_base + 4 * operator index + operand
// form, so '-' (index 1) with a constant right operand is 4 + 4 + 1 = 9.
enum FlatCode : std::uint8_t {
    push_constant,
    push_user,
    push_system,
    negate_top,
    binary_base  // then 4 codes per operator: right operand on the stack, constant, user, system
};

std::uint8_t flat_code_of(const IntegerStep& step) {
    switch (step.kind) {
    case IntegerStep::Kind::constant: return push_constant;
    case IntegerStep::Kind::user_variable: return push_user;
    case IntegerStep::Kind::system_variable: return push_system;
    case IntegerStep::Kind::negate: return negate_top;
    default: break;
    }
    const char* found = std::find(std::begin(flat_operators), std::end(flat_operators), step.op);
    const auto index = static_cast<int>(found - std::begin(flat_operators));  // 15 ('^') for the rest
    int operand = 0;
    // Only binary_leaf carries a right-operand form. A plain binary takes its right operand from
    // the stack (form 0), and a leaf that is neither constant nor user variable counts as system
    // (form 3).
    if (step.kind == IntegerStep::Kind::binary_leaf) {
        operand = step.leaf_kind == IntegerStep::Kind::constant        ? 1
                  : step.leaf_kind == IntegerStep::Kind::user_variable ? 2
                                                                       : 3;
    }
    return static_cast<std::uint8_t>(binary_base + 4 * std::min(index, 15) + operand);
}

// In a program without subscripts, a binary operator right after a leaf takes the leaf as its
// right operand: one step instead of two, the leaf read at the same point.
void fold_right_leaves(std::vector<IntegerStep>& program) {
    std::vector<IntegerStep> folded;
    folded.reserve(program.size());
    for (const IntegerStep& step : program) {
        const std::size_t n = folded.size();
        // n >= 2 keeps a left operand on the stack below the leaf. The leaf is copied first
        // because binary aliases the same entry.
        if (step.kind == IntegerStep::Kind::binary && n >= 2 && is_leaf(folded[n - 1])) {
            const IntegerStep leaf = folded[n - 1];
            IntegerStep& binary = folded[n - 1];
            binary = step;
            binary.kind = IntegerStep::Kind::binary_leaf;
            binary.leaf_kind = leaf.kind;
            binary.leaf_variable = leaf.variable;
            binary.constant = leaf.constant;
            continue;
        }
        folded.push_back(step);
    }
    program = std::move(folded);
    // Every step gets its code, folded or not, because run_flat_program dispatches on flat_code
    // alone.
    for (IntegerStep& step : program) step.flat_code = flat_code_of(step);
}

}  // namespace

// Reads x.bytes as records of opcode, 16-bit little-endian length and operand. depth simulates the
// stack height and program_depth keeps its maximum. Any early return leaves has_integer_program
// false, as set here, even if some steps were already added.
void compile_integer_program(CompiledExpression& x) {
    x.has_integer_program = false;
    x.program.clear();
    x.user_operands.clear();
    x.system_operands.clear();
    x.program_depth = 0;
    std::vector<std::uint16_t> open;  // placeholder positions of the open subscripts
    std::uint16_t depth = 0;
    std::size_t pos = 0;
    const auto bytes = x.bytes;
    const auto push = [&](const IntegerStep& step) {
        x.program.push_back(step);
        ++depth;
        x.program_depth = std::max(x.program_depth, depth);
    };
    while (pos < bytes.size()) {
        // A record needs its three header bytes; a truncated one ends compilation.
        if (bytes.size() - pos < 3) return;
        const std::uint8_t opcode = bytes[pos];
        // For example 'I', 4, 0 announces a four-byte operand.
        const std::size_t n = bytes[pos + 1] | (bytes[pos + 2] << 8);
        if (n > bytes.size() - pos - 3) return;
        const auto operand = bytes.subspan(pos + 3, n);
        pos += 3 + n;
        IntegerStep step;
        switch (opcode) {
        case 'B': step.constant = read_operand<std::int8_t>(operand); push(step); break;
        case 'W': step.constant = read_operand<std::int16_t>(operand); push(step); break;
        case 'I': step.constant = read_operand<std::int32_t>(operand); push(step); break;
        case 'L': step.constant = read_operand<std::int64_t>(operand); push(step); break;
        // A real constant becomes an integer step through truncate_to_int64.
        case 'F': step.constant = truncate_to_int64(read_operand<double>(operand)); push(step); break;
        case 'H':
        case 'V':
            // Bytes 1 and 2 hold the variable number, little-endian. Byte 0 is not read here.
            if (operand.size() < 3) return;
            step.variable = operand[1] | (operand[2] << 8);
            // 'V' opens subscripts. For 'H', numbers at or above first_user_variable are user
            // variables and lower ones are system variables.
            step.kind = opcode == 'V' ? IntegerStep::Kind::open_subscripts
                        : step.variable >= first_user_variable ? IntegerStep::Kind::user_variable
                                                               : IntegerStep::Kind::system_variable;
            {
                // Each variable is listed once per list, whether read plainly or through
                // subscripts, for check_integer_program_operands.
                auto& operands = step.variable >= first_user_variable ? x.user_operands : x.system_operands;
                if (std::find(operands.begin(), operands.end(), step.variable) == operands.end()) {
                    operands.push_back(step.variable);
                }
            }
            if (opcode == 'V') {
                // position is the stack height where the placeholder lands; its subscripts sit
                // above it.
                step.position = depth;
                open.push_back(depth);
            }
            push(step);
            break;
        case ')': {
            if (open.empty()) return;
            step.kind = IntegerStep::Kind::close_subscripts;
            step.position = open.back();
            open.pop_back();
            // For example, a placeholder at position 2 with depth 5 leaves 2 subscripts. Fewer
            // than zero or more than subscript_list_size ends compilation.
            const int count = depth - step.position - 1;
            if (count < 0 || count > static_cast<int>(subscript_list_size)) return;
            // The variable is the one its opening step named.
            for (auto it = x.program.rbegin(); it != x.program.rend(); ++it) {
                if (it->kind == IntegerStep::Kind::open_subscripts && it->position == step.position) {
                    step.variable = it->variable;
                    break;
                }
            }
            x.program.push_back(step);
            // Placeholder and subscripts collapse to the element value at the placeholder's
            // position.
            depth = static_cast<std::uint16_t>(step.position + 1);
            break;
        }
        case 'R':
            // Negation needs one value and leaves the depth unchanged, so it does not go through
            // push.
            if (depth < 1) return;
            step.kind = IntegerStep::Kind::negate;
            x.program.push_back(step);
            break;
        case ',': break;
        default:
            // A binary operator needs two values and leaves one.
            if (!is_integer_operator(opcode) || depth < 2) return;
            step.kind = IntegerStep::Kind::binary;
            step.op = static_cast<char>(opcode);
            x.program.push_back(step);
            --depth;
            break;
        }
        // Deeper programs would overflow the fixed 64-entry stacks of the runners.
        if (x.program_depth > program_stack_size) return;
    }
    x.has_integer_program = !x.program.empty();
    if (!x.has_integer_program) return;
    // Fusing comes before shaping, so element steps are seen by the loop below.
    fuse_elements(x.program);
    // Shapes: only programs that end with one value and read no subscripts, so that no report
    // can come of them and the last variable referred to is known now.
    x.shape = CompiledExpression::Shape::general;
    x.last_variable = -1;
    // A program ending with other than one value keeps the general shape.
    if (depth != 1) return;
    for (const IntegerStep& step : x.program) {
        if (step.kind == IntegerStep::Kind::open_subscripts || step.kind == IntegerStep::Kind::close_subscripts ||
            step.kind == IntegerStep::Kind::element)
            return;
        // This runs before folding, so every variable read is still its own step. last_variable
        // ends as the last one in program order.
        if (step.kind == IntegerStep::Kind::user_variable || step.kind == IntegerStep::Kind::system_variable)
            x.last_variable = step.variable;
    }
    // leaf is one constant or variable; leaf_pair is two leaves and an operator, like a + 1.
    // Everything else is flat and gets folded.
    if (x.program.size() == 1) {
        x.shape = CompiledExpression::Shape::leaf;
    } else if (x.program.size() == 3 && is_leaf(x.program[0]) && is_leaf(x.program[1]) &&
               x.program[2].kind == IntegerStep::Kind::binary) {
        x.shape = CompiledExpression::Shape::leaf_pair;
    } else {
        x.shape = CompiledExpression::Shape::flat;
        fold_right_leaves(x.program);
    }
}

bool check_integer_program_operands(Engine& e, const CompiledExpression& x) {
    // x is const, so these fields can only be written here if they are mutable. checked_layout
    // records the layout the check was made against.
    x.checked_layout = variable_layout();
    x.operands_ready = false;
    const std::vector<Variable>& slots = script_state(e).variables.slots;
    const std::size_t count = slots.size();
    for (const std::int32_t n : x.user_operands) {
        // Integer elements exist only while the variable is of integer type: defining it as
        // another type releases them.
        if (static_cast<std::size_t>(n) >= count) return false;
        const Variable& v = slots[static_cast<std::size_t>(n)];
        if (!v.declared || v.integers.empty()) return false;
    }
    // System operands only need a slot in range whose type is neither real nor string.
    for (const std::int32_t n : x.system_operands) {
        if (static_cast<std::size_t>(n) >= count) return false;
        const VariableType type = slots[static_cast<std::size_t>(n)].type;
        if (type == VariableType::real || type == VariableType::string) return false;
    }
    x.operands_ready = true;
    return true;
}

namespace {

// A program without subscripts: its steps on the stack, the last variable set once at the end.
std::int64_t run_flat_program(Engine& e, const Variable* variables, const CompiledExpression& x) {
    // Reads slots and integers[0] without bounds checks. These reads stay in range only while the
    // conditions tested in check_integer_program_operands hold.
    std::int64_t stack[program_stack_size];
    int top = 0;
// The four forms of one operator (its index in flat_operators), the operator a constant in each.
#define NV_FLAT_BINARY(index)                                                                                   \
    case binary_base + 4 * (index):                                                                             \
        --top;                                                                                                  \
        stack[top - 1] = apply_integer_operator(flat_operators[index], stack[top - 1], stack[top]);             \
        break;                                                                                                  \
    case binary_base + 4 * (index) + 1:                                                                         \
        stack[top - 1] = apply_integer_operator(flat_operators[index], stack[top - 1], step.constant);          \
        break;                                                                                                  \
    case binary_base + 4 * (index) + 2:                                                                         \
        stack[top - 1] =                                                                                        \
            apply_integer_operator(flat_operators[index], stack[top - 1], variables[step.leaf_variable].integers[0]); \
        break;                                                                                                  \
    case binary_base + 4 * (index) + 3:                                                                         \
        stack[top - 1] = apply_integer_operator(flat_operators[index], stack[top - 1],                          \
                                                system_integer_value(e, step.leaf_variable));                    \
        break;
    for (const IntegerStep& step : x.program) {
        switch (step.flat_code) {
        case push_constant: stack[top++] = step.constant; break;
        case push_user: stack[top++] = variables[step.variable].integers[0]; break;
        case push_system: stack[top++] = system_integer_value(e, step.variable); break;
        case negate_top:
            // Negating through unsigned wraps, so the most negative value negates to itself
            // instead of overflowing.
            stack[top - 1] = static_cast<std::int64_t>(0ull - static_cast<std::uint64_t>(stack[top - 1]));
            break;
        NV_FLAT_BINARY(0) NV_FLAT_BINARY(1) NV_FLAT_BINARY(2) NV_FLAT_BINARY(3)
        NV_FLAT_BINARY(4) NV_FLAT_BINARY(5) NV_FLAT_BINARY(6) NV_FLAT_BINARY(7)
        NV_FLAT_BINARY(8) NV_FLAT_BINARY(9) NV_FLAT_BINARY(10) NV_FLAT_BINARY(11)
        NV_FLAT_BINARY(12) NV_FLAT_BINARY(13) NV_FLAT_BINARY(14) NV_FLAT_BINARY(15)
        default: __builtin_unreachable();
        }
    }
#undef NV_FLAT_BINARY
    // Flat programs end with depth 1, so stack[0] is the result.
    return stack[0];
}

}  // namespace

// Returns 0 with out set, or -1 after reporting an out-of-range subscript. Small and flat programs
// go to their own runners; the rest run step by step here, updating ev.last at each variable read.
int run_integer_program(Engine& e, const CompiledExpression& x, std::int64_t& out) {
    ScriptState& s = script_state(e);
    Evaluator& ev = s.evaluator;
    Variable* const variables = s.variables.slots.data();
    if (is_small_program(x)) return run_small_program(e, x, out);
    if (x.shape == CompiledExpression::Shape::flat) return finish_shaped_program(ev, x, run_flat_program(e, variables, x), out);
    std::int64_t stack[program_stack_size];
    int top = 0;
    for (const IntegerStep& step : x.program) {
        switch (step.kind) {
        case IntegerStep::Kind::constant: stack[top++] = step.constant; break;
        case IntegerStep::Kind::user_variable:
            stack[top++] = variables[step.variable].integers[0];
            // Each read overwrites ev.last, so after the run it names the last variable read, at
            // element 0 for a plain variable.
            ev.last.variable = step.variable;
            ev.last.element = 0;
            break;
        case IntegerStep::Kind::system_variable:
            stack[top++] = system_integer_value(e, step.variable);
            ev.last.variable = step.variable;
            ev.last.element = 0;
            break;
        // The placeholder holds the slot where the element value will go.
        case IntegerStep::Kind::open_subscripts: stack[top++] = 0; break;
        case IntegerStep::Kind::close_subscripts: {
            const int count = top - step.position - 1;
            // The subscripts go into ev.last before the range check, so the report sees them.
            ev.last.subscript_count = count;
            for (int k = 0; k < count; ++k) {
                ev.last.subscripts[static_cast<std::size_t>(k)] = stack[step.position + 1 + k];
            }
            ev.last.variable = step.variable;
            const Variable& v = variables[step.variable];
            std::int64_t index = 0;
            for (int k = 0; k < count; ++k) {
                // Negative subscripts become large unsigned values and fail the test, for example
                // -1 becomes 4294967295.
                const auto sub = static_cast<std::uint32_t>(ev.last.subscripts[static_cast<std::size_t>(k)]);
                // Dimensions beyond max_variable_dimensions count as size 0, which always fails.
                const std::int32_t size = k < max_variable_dimensions ? v.dimensions[static_cast<std::size_t>(k)] : 0;
                if (k >= v.dimension_count || sub >= static_cast<std::uint32_t>(size)) {
                    report_subscript_out_of_range(step.variable, v,
                                                  std::span(ev.last.subscripts).first(static_cast<std::size_t>(count)));
                    return -1;
                }
                // Row-major: with dimensions {3, 4}, subscripts (2, 1) give 2 * 4 + 1 = 9.
                index = index * size + sub;
            }
            top = step.position;
            ev.last.element = index;
            if (step.variable >= first_user_variable) {
                stack[top++] = v.integers[static_cast<std::size_t>(index)];
            } else {
                // A system variable is read only below max(element_count, 1), so index 0 is
                // allowed even with no elements. Anything past that reads as 0.
                const bool inside = index < std::max<std::int64_t>(v.element_count, 1);
                stack[top++] = inside ? read_system_integer(e, step.variable, index) : 0;
            }
            break;
        }
        case IntegerStep::Kind::element: {
            // As the three steps it replaces: the subscript's variable is the last reference
            // until the element is found.
            const std::int64_t subscript = folded_leaf_value(e, variables, step);
            if (step.leaf_kind != IntegerStep::Kind::constant) ev.last.element = 0;
            // fuse_elements builds element steps from a single subscript only.
            ev.last.subscript_count = 1;
            ev.last.subscripts[0] = subscript;
            ev.last.variable = step.variable;
            const Variable& v = variables[step.variable];
            const auto sub = static_cast<std::uint32_t>(subscript);
            // The same range test as a closed subscript list, for one dimension.
            if (v.dimension_count < 1 || sub >= static_cast<std::uint32_t>(v.dimensions[0])) {
                report_subscript_out_of_range(step.variable, v, std::span(ev.last.subscripts).first(1));
                return -1;
            }
            ev.last.element = sub;
            if (step.variable >= first_user_variable) {
                stack[top++] = v.integers[sub];
            } else {
                const bool inside = sub < std::max<std::int64_t>(v.element_count, 1);
                stack[top++] = inside ? read_system_integer(e, step.variable, sub) : 0;
            }
            break;
        }
        case IntegerStep::Kind::negate:
            // The same wrapping negation as the flat runner.
            stack[top - 1] = static_cast<std::int64_t>(0ull - static_cast<std::uint64_t>(stack[top - 1]));
            break;
        case IntegerStep::Kind::binary:
            --top;
            stack[top - 1] = apply_integer_operator(step.op, stack[top - 1], stack[top]);
            break;
        case IntegerStep::Kind::binary_leaf:  // folded only in programs without subscripts
            stack[top - 1] = apply_integer_operator(step.op, stack[top - 1], folded_leaf_value(e, variables, step));
            // As the separate leaf step would, only a variable leaf changes the last reference.
            if (step.leaf_kind != IntegerStep::Kind::constant) {
                ev.last.variable = step.leaf_variable;
                ev.last.element = 0;
            }
            break;
        }
    }
    out = stack[0];
    // top is the final stack height; it is 1 only when the program left a single value.
    finish_integer_program(ev, out, top);
    return 0;
}

}  // namespace nv
