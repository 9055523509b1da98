/*
 * Evaluates compiled expressions as a stack machine over the evaluator's slots. Each token is an
 * opcode byte, a little-endian 16-bit operand length and the operand. A slot carries an integer, a
 * real and a string buffer index, where index 0 means a number. Integer arithmetic applies when
 * the mode's low bit is set or inside subscripts. Handlers are looked up in a 256-entry table
 * indexed by opcode. compile_expression decodes a stream once into steps for evaluate_expression,
 * which may instead use an integer program or the raw bytes; the typed evaluate_* wrappers read
 * the result from stack slot 0.
 */
#include "script/expression.h"

#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <limits>

#include "engine/engine.h"
#include "host/encoding.h"
#include "script/integer_program.h"
#include "script/system_variable_readers.h"
#include "script/variables.h"
#include "script/vm_dump.h"
#include "script/vm_state.h"

namespace nv {

// op[0] is the delimiter; bytes are copied until it appears again or the operand ends. For
// example, the operand "a\nb", written with a backslash and an n, gives a, a newline and b.
std::string string_literal_text(std::span<const std::uint8_t> op) {
    std::string text;
    if (!op.empty()) {
        const std::uint8_t delimiter = op[0];
        for (std::size_t i = 1; i < op.size(); ++i) {
            const std::uint8_t c = op[i];
            if (c == delimiter) break;
            // A lead byte of 0x81 or more copies its following byte untouched, so that byte is
            // never taken as the delimiter or as a backslash.
            if (c >= 0x81) {
                text.push_back(static_cast<char>(c));
                if (i + 1 < op.size()) text.push_back(static_cast<char>(op[++i]));
            } else if (c == '\\') {
                // A backslash as the last byte ends the text without being copied.
                if (i + 1 >= op.size()) break;
                const std::uint8_t next = op[i + 1];
                if (next == '\\' || next == 'n' || next == 't') {
                    text.push_back(next == 'n' ? '\n' : next == 't' ? '\t' : '\\');
                    ++i;
                }
                // Any other escaped byte: the backslash is dropped and that byte is read normally.
            } else {
                text.push_back(static_cast<char>(c));
            }
        }
    }
    return text;
}

namespace {

using Token = int (*)(Engine&, Evaluator&, std::span<const std::uint8_t>);

std::int64_t truncate(double d) {
    // NaN is the only value unequal to itself, and it gives 0. Values at or beyond plus or minus
    // 2^63 saturate, so the cast below only sees values an int64 can hold.
    if (!(d == d)) return 0;
    if (d >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
    if (d <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(d);
}

bool integer_arithmetic(const Evaluator& ev) {
    // Subscripts always compute in integers whatever the mode, so an index written as 3/2 is 1.
    return (static_cast<int>(ev.mode) & 1) != 0 || ev.subscript_depth > 0;
}

// The evaluator's own limits: a body that would overflow them is refused, not trusted.
int limit_reached(const char* what) {
    report_error_at(900031, true, what);
    return -1;
}

int push_integer(Evaluator& ev, std::int64_t v) {
    if (ev.top >= eval_stack_size) return limit_reached("stack");
    EvalSlot& s = ev.stack[ev.top++];
    // Both fields are filled so that any later token can read the representation its arithmetic
    // needs; string 0 marks the slot as a number.
    if (integer_arithmetic(ev)) {
        s.integer = v;
        s.real = static_cast<double>(v);
    } else {
        s.real = static_cast<double>(v);
        s.integer = v;
    }
    s.string = 0;
    return 0;
}

int push_real(Evaluator& ev, double v) {
    if (ev.top >= eval_stack_size) return limit_reached("stack");
    EvalSlot& s = ev.stack[ev.top++];
    s.real = v;
    // The integer field holds the value truncated toward zero: 2.9 gives 2, and -2.9 gives -2.
    s.integer = truncate(v);
    s.string = 0;
    return 0;
}

// Pushes a number of the arithmetic in force: integers stay exact in integer arithmetic.
int push_number(Evaluator& ev, std::int64_t i, double d, bool is_real) {
    // A real literal 3.7 pushes 3 in integer arithmetic, and an integer 5 pushes 5.0 otherwise.
    if (integer_arithmetic(ev)) return push_integer(ev, is_real ? truncate(d) : i);
    return push_real(ev, is_real ? d : static_cast<double>(i));
}

// Takes a fresh string buffer; 0 when they are all in use.
std::uint16_t new_string(Evaluator& ev) {
    // 0 is the failure value, matching the slot rule that string index 0 means no string.
    if (ev.next_string >= eval_string_count) return 0;
    const std::uint16_t index = ev.next_string++;
    ev.strings[index].clear();
    return index;
}

int push_string(Evaluator& ev, std::string_view text) {
    if (ev.top >= eval_stack_size) return limit_reached("stack");
    // The stack is checked first; if no buffer is free, nothing has been pushed.
    const std::uint16_t index = new_string(ev);
    if (index == 0) return limit_reached("strings");
    std::string& buf = ev.strings[index];
    // Text is cut to string_buffer_size - 1 bytes.
    buf.assign(text.substr(0, string_buffer_size - 1));
    EvalSlot& s = ev.stack[ev.top++];
    s.integer = 0;
    s.real = 0;
    s.string = index;
    return 0;
}

int need(const Evaluator& ev, int count) {
    if (ev.top < count) return limit_reached("operands");
    return 0;
}

int token_unknown(Engine&, Evaluator&, std::span<const std::uint8_t>) {
    // Reached for opcodes with no handler and, from the byte loop, for a token whose header or
    // length runs past the end.
    report_error_at_plain(900030, true);
    return -1;
}

int token_string_literal(Engine&, Evaluator& ev, std::span<const std::uint8_t> op) {
    return push_string(ev, string_literal_text(op));
}

// A literal decoded when its expression was compiled: the operand is the text itself.
int token_literal_text(Engine&, Evaluator& ev, std::span<const std::uint8_t> text) {
    return push_string(ev, std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
}

template <class T>
T read_le(std::span<const std::uint8_t> op) {
    std::uint64_t v = 0;
    // Bytes are taken least significant first, and bytes missing from a short operand count as 0,
    // so a one-byte operand read as int32 gives 0 to 255.
    for (std::size_t i = 0; i < sizeof(T) && i < op.size(); ++i) v |= static_cast<std::uint64_t>(op[i]) << (8 * i);
    T out;
    std::memcpy(&out, &v, sizeof(T));
    return out;
}

// The opcode letter fixes how many operand bytes are read as a signed value; push_number then fits
// the value to the arithmetic in force.
int token_int8(Engine&, Evaluator& ev, std::span<const std::uint8_t> op) {
    return push_number(ev, read_le<std::int8_t>(op), 0, false);
}
int token_int16(Engine&, Evaluator& ev, std::span<const std::uint8_t> op) {
    return push_number(ev, read_le<std::int16_t>(op), 0, false);
}
int token_int32(Engine&, Evaluator& ev, std::span<const std::uint8_t> op) {
    return push_number(ev, read_le<std::int32_t>(op), 0, false);
}
int token_int64(Engine&, Evaluator& ev, std::span<const std::uint8_t> op) {
    return push_number(ev, read_le<std::int64_t>(op), 0, false);
}
int token_double(Engine&, Evaluator& ev, std::span<const std::uint8_t> op) {
    return push_number(ev, 0, read_le<double>(op), true);
}

// Resolves a variable token's operand: sigil byte, u16 number.
Variable* variable_of(Engine& e, std::span<const std::uint8_t> op, std::int32_t& number) {
    // The sigil at op[0] is skipped; an operand shorter than three bytes gives number -1.
    number = op.size() >= 3 ? (op[1] | (op[2] << 8)) : -1;
    Variable* v = script_state(e).variables.find(number);
    // Numbers below first_user_variable are system variables and need no declaration.
    if (v == nullptr || (number >= first_user_variable && !v->declared)) {
        report_error_at(108010, true, number);
        return nullptr;
    }
    return v;
}

// Pushes element `index` of a variable (or a system variable's value for selector `index`).
int push_element(Engine& e, Evaluator& ev, std::int32_t number, Variable& v, std::int64_t index) {
    ev.last.variable = number;
    ev.last.element = index;
    // System variables are read from the engine by selector, and the variable's type decides which
    // reader is asked.
    if (number < first_user_variable) {
        // A selector outside the declared dimensions reads 0 without asking the engine.
        const bool inside = index >= 0 && index < std::max<std::int64_t>(v.element_count, 1);
        // max(..., 1) lets selector 0 through even when element_count is 0. With 3 elements,
        // selector 3 reads 0.
        switch (v.type) {
        case VariableType::real:
            return push_number(ev, 0, inside ? read_system_float(e, number, index) : 0.0, true);
        case VariableType::string: {
            std::string text;
            if (inside && read_system_string(e, number, index, text) != 0) return -1;
            return push_string(ev, text);
        }
        default:
            return push_number(ev, inside ? read_system_integer(e, number, index) : 0, 0, false);
        }
    }
    // User variables are indexed without a check. Callers here pass either 0 after a storage check
    // or an index already bounds-checked by token_close_subscripts.
    const auto i = static_cast<std::size_t>(index);
    switch (v.type) {
    case VariableType::integer: return push_number(ev, v.integers[i], 0, false);
    case VariableType::real: return push_number(ev, 0, v.reals[i], true);
    case VariableType::string: return push_string(ev, v.strings[i]);
    default: return push_number(ev, 0, 0, false);
    }
}

int token_variable(Engine& e, Evaluator& ev, std::span<const std::uint8_t> op) {
    // Variables cannot be read in load-time mode; the token fails with -1 and makes no report of
    // its own.
    if (ev.load_time_mode) return -1;
    std::int32_t number = 0;
    Variable* v = variable_of(e, op, number);
    if (v == nullptr) return -1;
    // A declared user variable may still lack storage, which gives the same 108010 error.
    if (number >= first_user_variable && !v->has_storage()) {
        report_error_at(108010, true, number);
        return -1;
    }
    return push_element(e, ev, number, *v, 0);
}

// 'V' opens a subscripted access. It pushes an integer 0 and records that slot's position, so the
// subscript values pushed after it can be counted when ')' arrives. Levels nest up to
// subscript_stack_size.
int token_open_subscripts(Engine& e, Evaluator& ev, std::span<const std::uint8_t> op) {
    if (ev.load_time_mode) return -1;
    std::int32_t number = 0;
    if (variable_of(e, op, number) == nullptr) return -1;
    if (ev.subscript_depth >= static_cast<int>(subscript_stack_size)) return limit_reached("subscripts");
    if (push_integer(ev, 0) != 0) return -1;
    // The depth rises only after that push, so the 0 is pushed in the outer arithmetic and every
    // subscript after it in integer arithmetic.
    SubscriptLevel& level = ev.subscript_stack[static_cast<std::size_t>(ev.subscript_depth++)];
    level.position = static_cast<std::uint16_t>(ev.top - 1);
    level.variable = number;
    level.sigil = op.empty() ? 0 : op[0];
    return 0;
}

}  // namespace

// Error 107010 names the element as the script wrote it and the array's size, e.g.
// "table[1, 9]" of "4, 4".
void report_subscript_out_of_range(int number, const Variable& v, std::span<const std::int64_t> subscripts) {
    // The variable's name goes through utf8_to_sjis before it enters the report; subscripts are
    // shown as 32-bit values.
    std::string element = host::utf8_to_sjis(variable_name(number)) + "[";
    for (std::size_t k = 0; k < subscripts.size(); ++k) {
        if (k > 0) element += ", ";
        element += std::to_string(static_cast<std::int32_t>(subscripts[k]));
    }
    element += "]";
    std::string sizes;
    for (int k = 0; k < v.dimension_count && k < max_variable_dimensions; ++k) {
        if (k > 0) sizes += ", ";
        sizes += std::to_string(v.dimensions[static_cast<std::size_t>(k)]);
    }
    report_error_at(107010, true, element, sizes);
}

namespace {

int token_close_subscripts(Engine& e, Evaluator& ev, std::span<const std::uint8_t>) {
    if (ev.subscript_depth <= 0) return token_unknown(e, ev, {});
    // Closes the innermost level. count is the number of values above the level's 0: for table[1,
    // 9] opened at position p, the top is p + 3, which gives 2.
    const SubscriptLevel level = ev.subscript_stack[static_cast<std::size_t>(--ev.subscript_depth)];
    const int count = ev.top - level.position - 1;
    if (count < 0) return token_unknown(e, ev, {});  // an operator took the placeholder
    if (count > static_cast<int>(subscript_list_size)) return limit_reached("subscripts");
    ev.last.subscript_count = count;
    for (int k = 0; k < count; ++k) {
        const EvalSlot& s = ev.stack[static_cast<std::size_t>(level.position + 1 + k)];
        // Every subscript must be a number; a string reports 160010.
        if (s.string != 0) {
            report_error_at_plain(160010, true);
            return -1;
        }
        ev.last.subscripts[static_cast<std::size_t>(k)] = s.integer;
    }
    ev.last.variable = level.variable;
    // In address mode the outermost access stops here. ev.last holds the variable and its
    // subscripts, the stack keeps them, and no element is read.
    if (ev.address_mode && ev.subscript_depth == 0) return 0;

    // The variable was found when the level opened, so the result of find is not checked again.
    Variable& v = *script_state(e).variables.find(level.variable);
    std::int64_t index = 0;
    for (int k = 0; k < count; ++k) {
        // Casting to uint32 turns a negative subscript into a huge value, so -1 fails the size
        // test like any subscript past the end.
        const auto sub = static_cast<std::uint32_t>(ev.last.subscripts[static_cast<std::size_t>(k)]);
        const std::int32_t size = k < max_variable_dimensions ? v.dimensions[static_cast<std::size_t>(k)] : 0;
        if (k >= v.dimension_count || sub >= static_cast<std::uint32_t>(size)) {
            report_subscript_out_of_range(level.variable, v, std::span(ev.last.subscripts).first(static_cast<std::size_t>(count)));
            return -1;
        }
        // Row-major order: for dimensions 4, 4, the subscripts 1, 2 give 1 * 4 + 2 = 6.
        index = index * size + sub;
    }
    if (level.variable >= first_user_variable && !v.has_storage()) {
        report_error_at(108010, true, level.variable);
        return -1;
    }
    // The subscripts and the level's 0 are dropped, and the element takes the slot of that 0.
    ev.top = level.position;
    return push_element(e, ev, level.variable, v, index);
}

int token_whole_variable(Engine& e, Evaluator& ev, std::span<const std::uint8_t> op) {
    if (ev.load_time_mode) return -1;
    std::int32_t number = 0;
    if (variable_of(e, op, number) == nullptr) return -1;
    // A whole variable is named, not read. ev.last records it with whole set, and 0 is pushed as
    // its operand.
    ev.last.variable = number;
    ev.last.element = 0;
    ev.last.whole = true;
    return push_integer(ev, 0);
}

int token_negate(Engine&, Evaluator& ev, std::span<const std::uint8_t>) {
    if (need(ev, 1) != 0) return -1;
    EvalSlot& s = ev.stack[ev.top - 1u];
    // Negating through uint64 wraps the most negative integer to itself instead of overflowing.
    s.integer = static_cast<std::int64_t>(0ull - static_cast<std::uint64_t>(s.integer));
    s.real = -s.real;
    return 0;
}

int token_to_string(Engine&, Evaluator& ev, std::span<const std::uint8_t>) {
    if (need(ev, 1) != 0) return -1;
    EvalSlot& s = ev.stack[ev.top - 1u];
    char buf[512];
    std::size_t length = 0;
    // The top slot is replaced in place by its text: 42 gives "42" in integer arithmetic, and 2.5
    // gives "2.500000" otherwise.
    if (integer_arithmetic(ev)) {
        // The same digits as "%" PRId64, without the format parser.
        length = static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, s.integer).ptr - buf);
    } else {
        length = static_cast<std::size_t>(std::max(0, std::snprintf(buf, sizeof buf, "%f", s.real)));
        // snprintf returns the length it wanted to write; this keeps the length within the buffer.
        length = std::min(length, sizeof buf - 1);
    }
    const std::uint16_t index = new_string(ev);
    if (index == 0) return limit_reached("strings");
    ev.strings[index].assign(buf, length);
    s.integer = 0;
    s.real = 0;
    s.string = index;
    return 0;
}

int token_to_number(Engine&, Evaluator& ev, std::span<const std::uint8_t>) {
    if (need(ev, 1) != 0) return -1;
    EvalSlot& s = ev.stack[ev.top - 1u];
    // A slot that is not a string reads as empty text, which text_to_number turns into 0.
    const std::string_view text = s.string != 0 ? std::string_view(ev.strings[s.string]) : std::string_view();
    std::int64_t i = 0;
    double d = 0;
    // Reals are parsed only outside integer arithmetic; on a parse failure the slot is left
    // unchanged.
    if (text_to_number(text, !integer_arithmetic(ev), i, d) != 0) return -1;
    s.integer = i;
    s.real = d;
    s.string = 0;
    return 0;
}

int mixed_string_error() {
    report_error_at_plain(160010, true);
    return -1;
}

// Pops the right operand and writes the result over the left. 'S' is <=, 'Z' is >=, and 'A' and
// 'O' are logical and and or; comparisons give 1 or 0.
template <char Op>
int token_binary(Engine&, Evaluator& ev, std::span<const std::uint8_t>) {
    if (need(ev, 2) != 0) return -1;
    EvalSlot right = ev.stack[--ev.top];
    EvalSlot& left = ev.stack[ev.top - 1u];
    const bool ints = integer_arithmetic(ev);
    const auto set_bool = [&](bool b) {
        left.integer = b ? 1 : 0;
        left.real = b ? 1.0 : 0.0;
    };

    // Only +, = and ! accept strings, and then both sides must be strings; a string mixed with a
    // number reports 160010.
    if constexpr (Op == '+' || Op == '=' || Op == '!') {
        const bool ls = left.string != 0, rs = right.string != 0;
        if (ls != rs) return mixed_string_error();
        if (ls) {
            std::string& a = ev.strings[left.string];
            const std::string& b = ev.strings[right.string];
            if constexpr (Op == '+') {
                // Concatenation appends into the left buffer and stops at string_buffer_size - 1
                // bytes in all.
                a.append(b, 0, string_buffer_size - 1 - std::min(a.size(), string_buffer_size - 1));
            } else {
                // Byte-wise comparison of unsigned bytes; the result is a number.
                set_bool((a == b) == (Op == '='));
                left.string = 0;
            }
            return 0;
        }
    }

    // Integer arithmetic goes through uint64, so +, - and * wrap instead of overflowing.
    const std::uint64_t a = static_cast<std::uint64_t>(left.integer);
    const std::uint64_t b = static_cast<std::uint64_t>(right.integer);
    if (ints) {
        std::int64_t r = 0;
        if constexpr (Op == '+') r = static_cast<std::int64_t>(a + b);
        if constexpr (Op == '-') r = static_cast<std::int64_t>(a - b);
        if constexpr (Op == '*') r = static_cast<std::int64_t>(a * b);
        // Dividing by 0 gives 0. Dividing by -1 negates through unsigned arithmetic, so the most
        // negative integer divided by -1 cannot trap. Other quotients truncate toward zero, so -7
        // / 2 gives -3.
        if constexpr (Op == '/') r = right.integer == 0 ? 0 : right.integer == -1 ? static_cast<std::int64_t>(0 - a) : left.integer / right.integer;
        // A remainder by 0 or -1 is 0; otherwise its sign follows the left operand, so -7 % 2
        // gives -1.
        if constexpr (Op == '%') r = right.integer == 0 || right.integer == -1 ? 0 : left.integer % right.integer;
        if constexpr (Op == '=') r = left.integer == right.integer;
        if constexpr (Op == '!') r = left.integer != right.integer;
        if constexpr (Op == '<') r = left.integer < right.integer;
        if constexpr (Op == '>') r = left.integer > right.integer;
        if constexpr (Op == 'S') r = left.integer <= right.integer;
        if constexpr (Op == 'Z') r = left.integer >= right.integer;
        if constexpr (Op == 'A') r = left.integer != 0 && right.integer != 0;
        if constexpr (Op == 'O') r = left.integer != 0 || right.integer != 0;
        if constexpr (Op == '&') r = left.integer & right.integer;
        if constexpr (Op == '|') r = left.integer | right.integer;
        if constexpr (Op == '^') r = left.integer ^ right.integer;
        left.integer = r;
        left.real = static_cast<double>(r);
        return 0;
    }
    // Float arithmetic: remainders and bit operations leave the left operand as it is.
    if constexpr (Op == '%' || Op == '&' || Op == '|' || Op == '^') return 0;
    double r = 0;
    if constexpr (Op == '+') r = left.real + right.real;
    if constexpr (Op == '-') r = left.real - right.real;
    if constexpr (Op == '*') r = left.real * right.real;
    // Float division by 0 also gives 0 rather than an infinity.
    if constexpr (Op == '/') r = right.real == 0.0 ? 0.0 : left.real / right.real;
    if constexpr (Op == '=') r = left.real == right.real;
    if constexpr (Op == '!') r = left.real != right.real;
    if constexpr (Op == '<') r = left.real < right.real;
    if constexpr (Op == '>') r = left.real > right.real;
    if constexpr (Op == 'S') r = left.real <= right.real;
    if constexpr (Op == 'Z') r = left.real >= right.real;
    if constexpr (Op == 'A') r = left.real != 0.0 && right.real != 0.0;
    if constexpr (Op == 'O') r = left.real != 0.0 || right.real != 0.0;
    left.real = r;
    // The integer field follows the real result, truncated.
    left.integer = truncate(r);
    return 0;
}

// ',' separates operands and does nothing; compile_expression leaves it out of its steps.
int token_nothing(Engine&, Evaluator&, std::span<const std::uint8_t>) { return 0; }

constexpr std::array<Token, 256> make_token_table() {
    std::array<Token, 256> t{};
    // Every opcode not set below reports 900030.
    for (auto& entry : t) entry = token_unknown;
    t['M'] = token_string_literal;
    t['B'] = token_int8;
    t['W'] = token_int16;
    t['I'] = token_int32;
    t['L'] = token_int64;
    t['F'] = token_double;
    t['H'] = token_variable;
    t['V'] = token_open_subscripts;
    t[')'] = token_close_subscripts;
    t['v'] = token_whole_variable;
    t['R'] = token_negate;
    t['s'] = token_to_string;
    t['i'] = token_to_number;
    t['+'] = token_binary<'+'>;
    t['-'] = token_binary<'-'>;
    t['*'] = token_binary<'*'>;
    t['/'] = token_binary<'/'>;
    t['%'] = token_binary<'%'>;
    t['='] = token_binary<'='>;
    t['!'] = token_binary<'!'>;
    t['<'] = token_binary<'<'>;
    t['>'] = token_binary<'>'>;
    t['S'] = token_binary<'S'>;
    t['Z'] = token_binary<'Z'>;
    t['A'] = token_binary<'A'>;
    t['O'] = token_binary<'O'>;
    t['&'] = token_binary<'&'>;
    t['|'] = token_binary<'|'>;
    t['^'] = token_binary<'^'>;
    t[','] = token_nothing;
    return t;
}

// The table is built at compile time, so dispatch is a single index by the opcode byte.
constexpr std::array<Token, 256> token_table = make_token_table();

}  // namespace

int text_to_number(std::string_view text, bool real_arithmetic, std::int64_t& integer, double& real) {
    // Only a lowercase 0x prefix starts hex, followed by 1 to 16 digits of either case. 0xff gives
    // 255, and sixteen f digits give -1. Anything else fails with -2 and no report.
    if (text.size() >= 2 && text[0] == '0' && text[1] == 'x') {
        const std::string_view digits = text.substr(2);
        if (digits.empty() || digits.size() > 16) return -2;
        std::uint64_t v = 0;
        for (char c : digits) {
            int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (d < 0) return -2;
            v = (v << 4) | static_cast<std::uint64_t>(d);
        }
        integer = static_cast<std::int64_t>(v);
        real = static_cast<double>(integer);
        return 0;
    }
    std::size_t end = 0;
    bool has_dot = false;
    // Decimal text is scanned up to the first byte of 0x81 or more, which ends the number. Before
    // it, only digits, '.' and '-' are allowed; anything else reports 108210. 12 followed by a
    // double-byte character parses as 12.
    while (end < text.size() && static_cast<std::uint8_t>(text[end]) < 0x81) {
        const char c = text[end];
        if (c == '.') {
            has_dot = true;
        } else if (!(c >= '0' && c <= '9') && c != '-') {
            report_error_at(108210, true, text);
            return -1;
        }
        ++end;
    }
    const std::string number(text.substr(0, end));
    // With a dot, the integer field is truncated. When parsing for integer arithmetic, the real
    // field then takes that truncated value, so 2.75 gives 2 and 2.0.
    if (has_dot) {
        real = std::strtod(number.c_str(), nullptr);
        integer = truncate(real);
        if (!real_arithmetic) real = static_cast<double>(integer);
    } else {
        // Without a dot, strtoll reads what it can: empty text gives 0, and 1-2 gives 1.
        integer = std::strtoll(number.c_str(), nullptr, 10);
        real = static_cast<double>(integer);
    }
    return 0;
}

// The commonest expressions are one integer constant or one integer variable: they skip the
// token loop. Anything else, and every case that could report, takes the general path.
bool evaluate_single_token(Engine& e, Evaluator& ev, std::span<const std::uint8_t> expression) {
    // Needs one whole token with at least a one-byte operand. For example, 'W', 2, 0 and two
    // operand bytes make n + 3 equal to the expression's 5 bytes.
    if (expression.size() < 4 || ev.load_time_mode) return false;
    const std::uint8_t opcode = expression[0];
    const std::size_t n = expression[1] | (expression[2] << 8);
    if (n + 3 != expression.size()) return false;
    const auto operand = expression.subspan(3);
    std::int64_t value = 0;
    switch (opcode) {
    case 'B': value = read_le<std::int8_t>(operand); break;
    case 'W': value = read_le<std::int16_t>(operand); break;
    case 'I': value = read_le<std::int32_t>(operand); break;
    case 'L': value = read_le<std::int64_t>(operand); break;
    case 'H': {
        if (n < 3) return false;
        const std::int32_t number = operand[1] | (operand[2] << 8);
        Variable* v = script_state(e).variables.find(number);
        // Only a user integer variable with storage qualifies. System variables, and every case
        // that could report, go to the general path.
        if (v == nullptr || number < first_user_variable || v->type != VariableType::integer ||
            !v->has_storage()) {
            return false;
        }
        value = v->integers[0];
        ev.last.variable = number;
        ev.last.element = 0;
        break;
    }
    default: return false;
    }
    // Called only after begin_evaluation in evaluate_expression. The value goes straight to slot 0
    // with top set to 1, and both fields are filled so either arithmetic can read it.
    EvalSlot& s = ev.stack[0];
    s.integer = value;
    s.real = static_cast<double>(value);
    s.string = 0;
    ev.top = 1;
    return true;
}

void compile_expression(std::span<const std::uint8_t> bytes, CompiledExpression& out) {
    // Steps keep spans into bytes, so bytes must outlive out. A malformed token stops decoding
    // with decoded false, which leaves evaluation to the byte path, where it reports 900030.
    out.bytes = bytes;
    out.steps.clear();
    out.literals.clear();
    out.decoded = false;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        if (bytes.size() - pos < 3) return;
        const std::uint8_t opcode = bytes[pos];
        const std::size_t n = bytes[pos + 1] | (bytes[pos + 2] << 8);
        if (n > bytes.size() - pos - 3) return;
        const auto operand = bytes.subspan(pos + 3, n);
        if (opcode == 'M') {
            // String literals are decoded once here; the step's operand is the decoded text held
            // in out.literals.
            const std::string& text = out.literals.emplace_back(string_literal_text(operand));
            out.steps.push_back({token_literal_text, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}});
        } else if (opcode != ',') {
            out.steps.push_back({token_table[opcode], operand});
        }
        pos += 3 + n;
    }
    out.decoded = true;
    compile_integer_program(out);
}

int evaluate_expression(Engine& e, EvalMode mode, const CompiledExpression& expression) {
    Evaluator& ev = script_state(e).evaluator;
    // Undecoded expressions, address mode and load-time mode all go through the byte path.
    if (!expression.decoded || ev.address_mode || ev.load_time_mode) {
        return evaluate_expression(e, mode, expression.bytes);
    }
    // The integer program runs only for modes with the low bit set and when integer_program_ready
    // allows it; the separate result it returns is not used here.
    if (expression.has_integer_program && (static_cast<int>(mode) & 1) != 0 &&
        integer_program_ready(e, expression)) {
        begin_evaluation(e, mode);
        std::int64_t ignored = 0;
        return run_integer_program(e, expression, ignored);
    }
    begin_evaluation(e, mode);
    for (const ExpressionStep& step : expression.steps) {
        if (step.run(e, ev, step.operand) != 0) return -1;
    }
    return 0;
}

int evaluate_expression(Engine& e, EvalMode mode, std::span<const std::uint8_t> expression) {
    // begin_evaluation runs first, then the one-token shortcut; the token loop runs only if the
    // shortcut declines.
    Evaluator& ev = begin_evaluation(e, mode);
    if (evaluate_single_token(e, ev, expression)) return 0;
    std::size_t pos = 0;
    while (pos < expression.size()) {
        // A header with fewer than three bytes left, or an operand running past the end, reports
        // 900030.
        if (expression.size() - pos < 3) return token_unknown(e, ev, {});
        const std::uint8_t opcode = expression[pos];
        const std::size_t n = expression[pos + 1] | (expression[pos + 2] << 8);
        if (n > expression.size() - pos - 3) return token_unknown(e, ev, {});
        if (token_table[opcode](e, ev, expression.subspan(pos + 3, n)) != 0) return -1;
        pos += 3 + n;
    }
    return 0;
}

int evaluate_integer(Engine& e, int type_code, std::span<const std::uint8_t> expression, std::int64_t& out) {
    // Type codes 2 and 4 evaluate as reals and the result is truncated, so 2.9 gives 2; other
    // codes evaluate as integers. The result is read from stack slot 0.
    const bool real = type_code == 2 || type_code == 4;
    if (evaluate_expression(e, real ? EvalMode::real : EvalMode::integer, expression) != 0) return -1;
    const EvalSlot& s = script_state(e).evaluator.stack[0];
    out = real ? truncate(s.real) : s.integer;
    return 0;
}

int evaluate_integer(Engine& e, int type_code, const CompiledExpression& expression, std::int64_t& out) {
    const bool real = type_code == 2 || type_code == 4;
    // The integer program is tried first whenever integer_program_runs allows it for this type
    // code.
    if (integer_program_runs(e, type_code, expression)) return evaluate_integer_program(e, expression, out);
    if (evaluate_expression(e, real ? EvalMode::real : EvalMode::integer, expression) != 0) return -1;
    const EvalSlot& s = script_state(e).evaluator.stack[0];
    out = real ? truncate(s.real) : s.integer;
    return 0;
}

int evaluate_float(Engine& e, int type_code, std::span<const std::uint8_t> expression, double& out) {
    const bool real = type_code == 2 || type_code == 4;
    if (evaluate_expression(e, real ? EvalMode::real : EvalMode::integer, expression) != 0) return -1;
    const EvalSlot& s = script_state(e).evaluator.stack[0];
    // An integer result is widened to double.
    out = real ? s.real : static_cast<double>(s.integer);
    return 0;
}

int evaluate_float_mode(Engine& e, std::span<const std::uint8_t> expression, double& out) {
    if (evaluate_expression(e, EvalMode::real, expression) != 0) return -1;
    out = script_state(e).evaluator.stack[0].real;
    return 0;
}

int evaluate_string(Engine& e, int type_code, std::span<const std::uint8_t> expression, std::string& out,
                    std::size_t& length) {
    length = 0;
    // Type code 4 evaluates in string_real mode, and any other code in string_integer.
    const EvalMode mode = type_code == 4 ? EvalMode::string_real : EvalMode::string_integer;
    if (evaluate_expression(e, mode, expression) != 0) return -1;
    const Evaluator& ev = script_state(e).evaluator;
    // A result that is not a string leaves out as it was and length at 0, so 1 + 2 gives no text.
    if (ev.stack[0].string == 0) return 0;
    out = ev.strings[ev.stack[0].string];
    length = out.size();
    return 0;
}

int evaluate_string(Engine& e, int type_code, const CompiledExpression& expression, std::string& out,
                    std::size_t& length) {
    length = 0;
    const EvalMode mode = type_code == 4 ? EvalMode::string_real : EvalMode::string_integer;
    if (evaluate_expression(e, mode, expression) != 0) return -1;
    const Evaluator& ev = script_state(e).evaluator;
    if (ev.stack[0].string == 0) return 0;
    out = ev.strings[ev.stack[0].string];
    length = out.size();
    return 0;
}

}  // namespace nv
