// The integer program of a compiled expression: integer constants, integer variables (user or
// system, plain or through subscripts) and the integer operators, run on a stack of int64 values
// without the evaluator's slots, string buffers and per-token calls. It gives exactly what the
// token-by-token path gives in integer arithmetic, including the last variable reference and
// the out-of-range report; anything else it leaves to that path.
#include <algorithm>
#include <cstring>

#include "engine/engine.h"
#include "script/expression.h"
#include "script/system_variable_readers.h"
#include "script/variables.h"
#include "script/vm_state.h"

namespace nv {

namespace {

// Programs deeper than this are rare enough to leave to the token path.
constexpr std::uint16_t program_stack_size = 64;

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

// The integer operators of the token path, on wrapping 64-bit arithmetic.
std::int64_t apply(char op, std::int64_t left, std::int64_t right) {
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

}  // namespace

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
        if (bytes.size() - pos < 3) return;
        const std::uint8_t opcode = bytes[pos];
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
        case 'F': step.constant = truncate_to_int64(read_operand<double>(operand)); push(step); break;
        case 'H':
        case 'V':
            if (operand.size() < 3) return;
            step.variable = operand[1] | (operand[2] << 8);
            step.kind = opcode == 'V' ? IntegerStep::Kind::open_subscripts
                        : step.variable >= first_user_variable ? IntegerStep::Kind::user_variable
                                                               : IntegerStep::Kind::system_variable;
            {
                auto& operands = step.variable >= first_user_variable ? x.user_operands : x.system_operands;
                if (std::find(operands.begin(), operands.end(), step.variable) == operands.end()) {
                    operands.push_back(step.variable);
                }
            }
            if (opcode == 'V') {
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
            depth = static_cast<std::uint16_t>(step.position + 1);
            break;
        }
        case 'R':
            if (depth < 1) return;
            step.kind = IntegerStep::Kind::negate;
            x.program.push_back(step);
            break;
        case ',': break;
        default:
            if (!is_integer_operator(opcode) || depth < 2) return;
            step.kind = IntegerStep::Kind::binary;
            step.op = static_cast<char>(opcode);
            x.program.push_back(step);
            --depth;
            break;
        }
        if (x.program_depth > program_stack_size) return;
    }
    x.has_integer_program = !x.program.empty();
}

bool integer_program_ready(Engine& e, const CompiledExpression& x) {
    const std::vector<Variable>& slots = script_state(e).variables.slots;
    const std::size_t count = slots.size();
    for (const std::int32_t n : x.user_operands) {
        // Integer elements exist only while the variable is of integer type: defining it as
        // another type releases them.
        if (static_cast<std::size_t>(n) >= count) return false;
        const Variable& v = slots[static_cast<std::size_t>(n)];
        if (!v.declared || v.integers.empty()) return false;
    }
    for (const std::int32_t n : x.system_operands) {
        if (static_cast<std::size_t>(n) >= count) return false;
        const VariableType type = slots[static_cast<std::size_t>(n)].type;
        if (type == VariableType::real || type == VariableType::string) return false;
    }
    return true;
}

int run_integer_program(Engine& e, const CompiledExpression& x, std::int64_t& out) {
    ScriptState& s = script_state(e);
    Evaluator& ev = s.evaluator;
    Variable* const variables = s.variables.slots.data();
    std::int64_t stack[program_stack_size];
    int top = 0;
    for (const IntegerStep& step : x.program) {
        switch (step.kind) {
        case IntegerStep::Kind::constant: stack[top++] = step.constant; break;
        case IntegerStep::Kind::user_variable:
            stack[top++] = variables[step.variable].integers[0];
            ev.last.variable = step.variable;
            ev.last.element = 0;
            break;
        case IntegerStep::Kind::system_variable:
            stack[top++] = read_system_integer(e, step.variable, 0);
            ev.last.variable = step.variable;
            ev.last.element = 0;
            break;
        case IntegerStep::Kind::open_subscripts: stack[top++] = 0; break;
        case IntegerStep::Kind::close_subscripts: {
            const int count = top - step.position - 1;
            ev.last.subscript_count = count;
            for (int k = 0; k < count; ++k) {
                ev.last.subscripts[static_cast<std::size_t>(k)] = stack[step.position + 1 + k];
            }
            ev.last.variable = step.variable;
            const Variable& v = variables[step.variable];
            std::int64_t index = 0;
            for (int k = 0; k < count; ++k) {
                const auto sub = static_cast<std::uint32_t>(ev.last.subscripts[static_cast<std::size_t>(k)]);
                const std::int32_t size = k < max_variable_dimensions ? v.dimensions[static_cast<std::size_t>(k)] : 0;
                if (k >= v.dimension_count || sub >= static_cast<std::uint32_t>(size)) {
                    report_subscript_out_of_range(step.variable, v,
                                                  std::span(ev.last.subscripts).first(static_cast<std::size_t>(count)));
                    return -1;
                }
                index = index * size + sub;
            }
            top = step.position;
            ev.last.element = index;
            if (step.variable >= first_user_variable) {
                stack[top++] = v.integers[static_cast<std::size_t>(index)];
            } else {
                const bool inside = index < std::max<std::int64_t>(v.element_count, 1);
                stack[top++] = inside ? read_system_integer(e, step.variable, index) : 0;
            }
            break;
        }
        case IntegerStep::Kind::negate:
            stack[top - 1] = static_cast<std::int64_t>(0ull - static_cast<std::uint64_t>(stack[top - 1]));
            break;
        case IntegerStep::Kind::binary:
            --top;
            stack[top - 1] = apply(step.op, stack[top - 1], stack[top]);
            break;
        }
    }
    out = stack[0];
    EvalSlot& result = ev.stack[0];
    result.integer = out;
    result.real = static_cast<double>(out);
    result.string = 0;
    ev.top = static_cast<std::uint16_t>(top);
    return 0;
}

}  // namespace nv
