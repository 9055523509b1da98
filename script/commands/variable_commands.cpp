// Assignment, the dim commands and the variable operations.
#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "engine/engine.h"
#include "engine/error_texts.h"
#include "host/encoding.h"
#include "script/commands/commands.h"
#include "script/commands/direct_handlers.h"
#include "script/integer_program.h"
#include "script/system_variable_readers.h"
#include "script/text_width.h"
#include "script/vm_state.h"

namespace nv {

namespace {
namespace op {
// These opcodes index the handler table and also select each command's parameter list in
// evaluate_arguments.
constexpr int dim_float = 20, dim_int = 36, assign = 39, dim_string = 75, array_op = 84;
}
}  // namespace

// This is the general handler for target op= value. System variables (numbers below
// first_user_variable) are written through write_system_string or write_system_integer, and a real
// system variable is ignored with success. User variables apply the operator stored in the value
// slot through assign_integer, assign_float or assign_string, and a quit request raised during the
// store makes the command fail.
int assign_command() {
    Engine& e = current_engine();
    ScriptState& s = script_state(e);
    if (evaluate_arguments(e, op::assign) != 0) return -1;
    Arguments& a = s.args;
    if (!a.present(0) || !a.present(1)) return 0;
    const ArgumentSlot& target = a.slot(0);
    const ArgumentSlot& value = a.slot(1);
    Variable* v = s.variables.find(target.variable);
    if (v == nullptr) return -1;
    const int assignment = value.op;
    const std::int64_t index = target.element;

    if (target.variable < first_user_variable) {
        // System variables take the value as given; the operator is not applied.
        switch (v->type) {
        case VariableType::string: {
            std::string text;
            std::size_t length = 0;
            if (evaluate_string(e, value.type_code, value.raw, text, length) != 0) return -1;
            // Only the first length bytes of the evaluated buffer form the value; anything past
            // them is not passed on.
            return write_system_string(e, target.variable, index, text.substr(0, length));
        }
        case VariableType::real: return 0;
        default: {
            std::int64_t number = 0;
            if (evaluate_integer(e, value.type_code, value.raw, number) != 0) return -1;
            return write_system_integer(e, target.variable, index, number);
        }
        }
    }
    switch (v->type) {
    case VariableType::integer: {
        std::int64_t number = 0;
        if (evaluate_raw_integer(e, value, number) != 0) return -1;
        assign_integer(*v, index, assignment, number);
        return e.quit_request ? -1 : 0;
    }
    case VariableType::real: {
        double number = 0;
        if (evaluate_float(e, value.type_code, value.raw, number) != 0) return -1;
        assign_float(*v, index, assignment, number);
        return e.quit_request ? -1 : 0;
    }
    case VariableType::string: {
        // The result is kept in the script state's shared assigned_text buffer, which
        // assign_other_types also writes.
        std::string& text = s.assigned_text;
        std::size_t length = 0;
        // When the value was prepared with a compiled expression, that expression is evaluated
        // instead of the raw bytes.
        const int r = value.prepared != nullptr && value.prepared->compiled != nullptr
                          ? evaluate_string(e, value.type_code, *value.prepared->compiled, text, length)
                          : evaluate_string(e, value.type_code, value.raw, text, length);
        if (r != 0) return -1;
        // A failing store fails the command only when it also raised a quit request; otherwise the
        // command returns 0.
        return assign_string(*v, index, assignment, std::string_view(text).substr(0, length)) == 0 || !e.quit_request ? 0 : -1;
    }
    default:
        // Any other variable type reports error 108010 with the variable number.
        report_error_at(108010, true, target.variable);
        return -1;
    }
}

namespace {

// dim: the subscripts of the variable reference are the new dimension sizes.
int dim(int opcode, VariableType type) {
    Engine& e = current_engine();
    ScriptState& s = script_state(e);
    if (evaluate_arguments(e, opcode) != 0) return -1;
    Arguments& a = s.args;
    if (!a.present(0)) return 0;
    const ArgumentSlot target = a.slot(0);
    // Evaluating the reference with address mode on fills evaluator.last, whose subscripts become
    // the new sizes. The flag is reset before r is checked, so a failed evaluation does not leave
    // it on.
    s.evaluator.address_mode = true;
    std::int64_t ignored = 0;
    const int r = evaluate_integer(e, 1, target.raw, ignored);
    s.evaluator.address_mode = false;
    if (r != 0) return -1;
    const VariableReference ref = s.evaluator.last;
    Variable* v = s.variables.find(ref.variable);
    // System variables cannot be redimensioned.
    if (v == nullptr || ref.variable < first_user_variable) return -1;
    // The new sizes take effect together with the new storage: a value that fails to evaluate,
    // or sizes outside the limits, leave the variable as it was. The value is evaluated first,
    // so that it reads the variable with the sizes its storage has.
    InitialValue initial;
    if (a.present(1)) {
        const ArgumentSlot& value = a.slot(1);
        const std::span<const std::uint8_t> expr = value.raw.empty() ? std::span<const std::uint8_t>() : value.raw;
        int result = 0;
        if (type == VariableType::integer) {
            result = evaluate_integer(e, value.type_code, expr, initial.integer);
        } else if (type == VariableType::real) {
            result = evaluate_float(e, value.type_code, expr, initial.real);
        } else {
            std::size_t length = 0;
            // Strings are always evaluated with type code 3, whatever the slot's code is, and the
            // buffer is then cut to the returned length.
            result = evaluate_string(e, 3, expr, initial.text, length);
            initial.text.resize(length);
        }
        if (result != 0) return -1;
    }
    // The old sizes are saved so that a failing define_variable can restore them. For example, a
    // reference with subscripts 3 and 4 sets dimension_count to 2 and dimensions to {3, 4, 0,
    // ...}.
    const std::uint8_t old_count = v->dimension_count;
    const auto old_dimensions = v->dimensions;
    v->dimension_count = static_cast<std::uint8_t>(ref.subscript_count);
    v->dimensions.fill(0);
    for (int k = 0; k < ref.subscript_count; ++k) {
        v->dimensions[static_cast<std::size_t>(k)] = static_cast<std::int32_t>(ref.subscripts[static_cast<std::size_t>(k)]);
    }
    if (define_variable(*v, type, initial) != 0) {
        v->dimension_count = old_count;
        v->dimensions = old_dimensions;
        return -1;
    }
    // Only a successful definition marks the variable as declared, and assign_other_types checks
    // that flag before taking its text path.
    v->declared = true;
    return 0;
}

int dim_int() { return dim(op::dim_int, VariableType::integer); }
int dim_float() { return dim(op::dim_float, VariableType::real); }
int dim_string() { return dim(op::dim_string, VariableType::string); }

// Byte offset of the character after `count` characters of a Shift-JIS text, or npos when the
// text ends first.
std::size_t character_offset(std::string_view text, std::int64_t count) {
    std::size_t at = 0;
    for (std::int64_t i = 0; i < count; ++i) {
        if (at >= text.size()) return std::string_view::npos;
        // A lead byte in the last position advances one byte, so the offset never passes the end.
        // For example, counting 2 in "a" followed by a two-byte character gives 3, and a count of
        // 0 or less gives 0.
        at += host::is_sjis_lead(static_cast<std::uint8_t>(text[at])) && at + 1 < text.size() ? 2 : 1;
    }
    return at;
}

// ASCII a..z are upper-cased, and the byte after each Shift-JIS lead byte is skipped so that trail
// bytes in the letter range stay unchanged.
std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto c = static_cast<std::uint8_t>(out[i]);
        if (host::is_sjis_lead(c)) {
            ++i;
        } else if (c >= 'a' && c <= 'z') {
            out[i] = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

// Upper or lower case of ASCII letters and of the full-width letters (0x8260..0x8279 upper,
// 0x8281..0x829A lower).
std::string multibyte_case(std::string_view text, bool upper) {
    std::string out(text);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto c = static_cast<std::uint8_t>(out[i]);
        if (host::is_sjis_lead(c)) {
            if (c == 0x82 && i + 1 < out.size()) {
                const auto t = static_cast<std::uint8_t>(out[i + 1]);
                // The upper and lower full-width ranges differ by 0x21 in the trail byte, e.g.
                // 0x8281 becomes 0x8260. Only lead byte 0x82 is changed, and a lead byte at the
                // very end is passed over.
                if (upper && t >= 0x81 && t <= 0x9A) out[i + 1] = static_cast<char>(t - 0x21);
                if (!upper && t >= 0x60 && t <= 0x79) out[i + 1] = static_cast<char>(t + 0x21);
            }
            ++i;
        } else if (upper && c >= 'a' && c <= 'z') {
            out[i] = static_cast<char>(c - 'a' + 'A');
        } else if (!upper && c >= 'A' && c <= 'Z') {
            out[i] = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

// The text is normalised as a path, and a trailing slash is added when it names a folder. Slashes
// then become backslashes outside Shift-JIS pairs, the same way read_data does it.
std::string data_path(std::string_view text) {
    std::string out;
    if (normalise_path(text, "", true, out) == PathStatus::folder) out.push_back('/');
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (host::is_sjis_lead(static_cast<std::uint8_t>(out[i]))) ++i;
        else if (out[i] == '/') out[i] = '\\';
    }
    return out;
}

// Members initialise in declaration order, so s and a are derived from e at construction. array_op
// sets source, dest and both indices before the helpers are used.
struct ArrayOp {
    Engine& e = current_engine();
    ScriptState& s = script_state(e);
    Arguments& a = s.args;
    Variable* source = nullptr;
    Variable* dest = nullptr;
    std::int64_t source_index = 0;
    std::int64_t dest_index = 0;

    // Reports error 108220 unless both source and destination are string variables; every caller
    // returns -1 when this is false.
    bool strings_only() {
        if (source->type == VariableType::string && dest->type == VariableType::string) return true;
        report_error_at_plain(108220, true);
        return false;
    }
    std::string source_text() const { return std::string(get_string_element(*source, source_index)); }
    // As in assign_command, a failed store makes the command fail only when quit_request was
    // raised.
    int put(const std::string& text) { return set_string_element(*dest, dest_index, text) == 0 || !e.quit_request ? 0 : -1; }
};

// Shows the text, converted to Shift-JIS, in a message box and returns -1 so that callers can
// return its result directly.
int one_dimension_box(std::u8string_view text) {
    message_box("", sjis(text));
    return -1;
}

// Without parameter 1, the destination is the source element itself, so conversions happen in
// place. Several selectors can be present in one call, and they run in this order: number/text
// conversion (6), substring (3), removal (2), width and case conversions, resize (13), insert (14)
// and delete (15).
int array_op() {
    ArrayOp o;
    if (evaluate_arguments(o.e, op::array_op) != 0) return -1;
    Arguments& a = o.a;
    if (!a.present(0)) return 0;
    o.source = o.s.variables.find(a.slot(0).variable);
    o.source_index = a.slot(0).element;
    o.dest = a.present(1) ? o.s.variables.find(a.slot(1).variable) : o.source;
    o.dest_index = a.present(1) ? a.slot(1).element : o.source_index;
    if (o.source == nullptr || o.dest == nullptr) return -1;
    if (!o.source->has_storage() || !o.dest->has_storage()) return 0;  // system variables
    Variable& src = *o.source;
    Variable& dst = *o.dest;

    if (a.present(6)) {
        const bool src_text = src.type == VariableType::string;
        const bool dst_text = dst.type == VariableType::string;
        // Exactly one side must be a string, either number to text or text to number; two strings
        // or two numbers report 108200.
        if (src_text == dst_text) {
            report_error_at_plain(108200, true);
            return -1;
        }
        if (!src_text) {
            char buf[512];
            if (src.type == VariableType::integer) {
                // The source index is clamped into the element range, e.g. index 10 of a 4-element
                // array reads element 3. Reals are formatted with "%f", which gives six decimals.
                std::snprintf(buf, sizeof buf, "%" PRId64, src.integers[static_cast<std::size_t>(std::clamp<std::int64_t>(o.source_index, 0, src.element_count - 1))]);
            } else {
                std::snprintf(buf, sizeof buf, "%f", src.reals[static_cast<std::size_t>(std::clamp<std::int64_t>(o.source_index, 0, src.element_count - 1))]);
            }
            if (o.put(buf) != 0) return -1;
        } else {
            std::int64_t i = 0;
            double d = 0;
            // Bad hexadecimal text fails without a message, like the conversion token.
            if (text_to_number(o.source_text(), dst.type == VariableType::real, i, d) != 0) return -1;
            if (dst.type == VariableType::integer) set_integer_element(dst, o.dest_index, i);
            else set_float_element(dst, o.dest_index, d);
        }
    }
    // Argument 4 is the start and argument 5 the length, both counted in Shift-JIS characters, and
    // end is a byte length measured from start. For example, start 1 and length 2 of "abcd" stores
    // "bc". A start or length past the text reports 120010 or 120020.
    if (a.present(3)) {
        if (!o.strings_only()) return -1;
        const std::string text = o.source_text();
        const std::size_t start = character_offset(text, a.present(4) ? a.value(4) : 0);
        if (start == std::string::npos) {
            report_error_at_plain(120010, true);
            return -1;
        }
        const std::size_t end = character_offset(std::string_view(text).substr(start), a.present(5) ? a.value(5) : 0);
        if (end == std::string::npos) {
            report_error_at_plain(120020, true);
            return -1;
        }
        if (o.put(text.substr(start, end)) != 0) return -1;
    }
    // The same character range is removed, keeping the bytes before start and those after
    // start+length. For example, start 1 and length 2 of "abcd" stores "ad". Errors 120110 and
    // 120120 cover a start or length past the text.
    if (a.present(2)) {
        if (!o.strings_only()) return -1;
        const std::string text = o.source_text();
        const std::size_t start = character_offset(text, a.present(4) ? a.value(4) : 0);
        if (start == std::string::npos) {
            report_error_at_plain(120110, true);
            return -1;
        }
        const std::size_t length = character_offset(std::string_view(text).substr(start), a.present(5) ? a.value(5) : 0);
        if (length == std::string::npos) {
            report_error_at_plain(120120, true);
            return -1;
        }
        if (o.put(text.substr(0, start) + text.substr(start + length)) != 0) return -1;
    }
    // Each present conversion reads the current source text and writes the destination, in table
    // order. With the destination defaulting to the source, later conversions see the results of
    // earlier ones.
    const std::pair<int, std::string (*)(std::string_view)> conversions[] = {
        {11, [](std::string_view t) { return to_full_width(t); }},
        {12, [](std::string_view t) { return to_half_width(t); }},
        {7, [](std::string_view t) { return ascii_upper(t); }},
        {8, [](std::string_view t) { return multibyte_case(t, true); }},
        {9, [](std::string_view t) { return data_path(t); }},
        {10, [](std::string_view t) { return multibyte_case(t, false); }},
    };
    for (const auto& [id, convert] : conversions) {
        if (!a.present(id)) continue;
        if (!o.strings_only()) return -1;
        if (o.put(convert(o.source_text())) != 0) return -1;
    }

    // The slot's operator picks set, add, subtract, multiply or divide against the current size,
    // e.g. size 10 with op 3 and value 2 gives 20. Overflow, division by zero and results outside
    // 1..max_element_count show the size message box and return -1. An unknown operator keeps the
    // size.
    if (a.present(13)) {
        if (src.dimension_count != 1) {
            return one_dimension_box(u8"配列サイズを変更しようとしましたが、この変数は１次元配列ではありません。");
        }
        const std::int64_t old_size = src.element_count;
        const std::int64_t v = a.value(13);
        std::int64_t size = old_size;
        bool overflow = false;
        switch (a.slot(13).op) {
        case 0: size = v; break;
        case 1: overflow = __builtin_add_overflow(old_size, v, &size); break;
        case 2: overflow = __builtin_sub_overflow(old_size, v, &size); break;
        case 3: overflow = __builtin_mul_overflow(old_size, v, &size); break;
        case 4: size = v != 0 ? old_size / v : 0; break;
        default: break;
        }
        if (overflow) size = 0;
        if (size <= 0 || size > max_element_count) return one_dimension_box(u8"変更後の配列サイズが不正です。");
        if (size != old_size) resize_variable(src, size);
    }
    if (a.present(14) || a.present(15)) {
        if (src.dimension_count != 1) {
            return one_dimension_box(a.present(14)
                                         ? u8"配列挿入処理をしようとしましたが、この変数は１次元配列ではありません。"
                                         : u8"配列削除処理をしようとしましたが、この変数は１次元配列ではありません。");
        }
        const std::int64_t n = src.element_count;
        // Copies one element; string elements go through set_string_element, while numbers are
        // assigned directly.
        const auto shift = [&src](std::int64_t to, std::int64_t from) {
            const auto t = static_cast<std::size_t>(to), f = static_cast<std::size_t>(from);
            switch (src.type) {
            case VariableType::integer: src.integers[t] = src.integers[f]; break;
            case VariableType::real: src.reals[t] = src.reals[f]; break;
            case VariableType::string: set_string_element(src, to, src.strings[f]); break;
            default: break;
            }
        };
        const auto clear = [&src](std::int64_t at) {
            const auto i = static_cast<std::size_t>(at);
            switch (src.type) {
            case VariableType::integer: src.integers[i] = 0; break;
            case VariableType::real: src.reals[i] = 0; break;
            case VariableType::string: src.strings[i].clear(); break;
            default: break;
            }
        };
        // Inserting at index i (negatives become 0) moves elements i..n-2 up one, drops the last
        // element and clears i, e.g. {1,2,3,4} at 1 gives {1,0,2,3}. An index at or past the last
        // element only clears the last one.
        if (a.present(14)) {
            const std::int64_t i = std::max<std::int64_t>(a.value(14), 0);
            if (i >= n - 1) {
                clear(n - 1);
            } else {
                for (std::int64_t k = n - 1; k > i; --k) shift(k, k - 1);
                clear(i);
            }
        }
        // Deleting at index i moves the later elements down one and clears the last, e.g.
        // {1,2,3,4} at 1 gives {1,3,4,0}. When 14 and 15 are both present, the delete works on the
        // array as the insert left it.
        if (a.present(15)) {
            const std::int64_t i = std::max<std::int64_t>(a.value(15), 0);
            for (std::int64_t k = i; k + 1 < n; ++k) shift(k, k + 1);
            clear(n - 1);
        }
    }
    return 0;
}

}  // namespace

// This is the fast path for a plain string variable whose value was prepared as compiled text, and
// it always stores to element 0. In every other case, whether there is no compiled text or the
// target is undeclared, not a string or without storage, it falls back to assign_command, which
// evaluates the arguments anew. assign_expression_direct also uses it as its fallback.
int assign_other_types(Engine& e, const CommandEntry& command) {
    const DirectOperands& a = command.operands;
    ScriptState& s = script_state(e);
    Variable& x = s.variables.slots[static_cast<std::size_t>(a.target)];
    if (a.text_value == nullptr || !x.declared || x.type != VariableType::string || x.strings.empty())
        return assign_command();
    // As the general handler: the target, read as a number, is the last variable reference
    // before the value is evaluated; then the value's text is stored.
    VariableReference& last = s.evaluator.last;
    // Setting evaluator.last the way the general handler's target evaluation would leaves the
    // value's evaluation starting from the same reference.
    last.variable = a.target;
    last.element = 0;
    last.whole = false;
    last.subscript_count = 0;
    // This shares the assigned_text buffer with assign_command.
    std::string& text = s.assigned_text;
    std::size_t length = 0;
    if (evaluate_string(e, a.text_type_code, *a.text_value, text, length) != 0) return -1;
    return assign_string(x, 0, a.op, std::string_view(text).substr(0, length)) == 0 || !e.quit_request ? 0 : -1;
}

namespace {

// Adapts assign_other_types to the direct-handler signature; the thread context is not used.
int assign_text_direct(Engine& e, ThreadContext&, const CommandEntry& command) {
    return assign_other_types(e, command);
}

}  // namespace

// True when the target is a direct integer and every leaf that will be read fits. Constants always
// fit, user-variable leaves fit when their slot is a direct integer, and other leaf kinds fit when
// their slot is neither real nor string. The right leaf is checked only when binary is nonzero.
bool direct_assignment_ready(const Variable* slots, const DirectOperands& a) {
    const auto ready = [slots](const DirectLeaf& leaf) {
        switch (leaf.kind) {
        case IntegerStep::Kind::constant: return true;
        case IntegerStep::Kind::user_variable: return is_direct_integer(slots[leaf.variable]);
        default: {
            const VariableType type = slots[leaf.variable].type;
            return type != VariableType::real && type != VariableType::string;
        }
        }
    };
    return is_direct_integer(slots[a.target]) && ready(a.left) && (a.binary == 0 || ready(a.right));
}

namespace {

// `target op= expression` with the target an integer variable or an element of an integer array
// and the expression any integer program: both run as integer programs, in the order and with
// the reports of the general handler, which takes over whenever a variable is not as the
// programs expect.
int assign_expression_direct(Engine& e, ThreadContext&, const CommandEntry& command) {
    const DirectOperands& a = command.operands;
    ScriptState& s = script_state(e);
    Variable& x = s.variables.slots[static_cast<std::size_t>(a.target)];
    // The readiness check runs only when the variable layout differs from ready_layout. A layout
    // already recorded as unready goes straight to the general path; otherwise both programs are
    // checked and the layout is recorded as ready or unready.
    if (a.ready_layout != variable_layout()) [[unlikely]] {
        if (a.unready_layout == variable_layout() || !integer_program_ready(e, *a.target_program) ||
            !integer_program_ready(e, *a.value_program)) {
            a.unready_layout = variable_layout();
            return assign_other_types(e, command);
        }
        a.ready_layout = variable_layout();
    }
    std::int32_t index = 0;
    if (a.plain_target) {
        // A plain variable as the target: its evaluation would only leave it as the last
        // variable reference, which the value's evaluation then starts from.
        s.evaluator.last.variable = a.target;
        s.evaluator.last.element = 0;
    } else {
        std::int64_t ignored = 0;
        // The target program's value is discarded; only the element it leaves in evaluator.last is
        // used, narrowed to 32 bits.
        if (evaluate_integer_program(e, *a.target_program, ignored) != 0) return -1;
        index = static_cast<std::int32_t>(s.evaluator.last.element);
    }
    std::int64_t number = 0;
    if (evaluate_integer_program(e, *a.value_program, number) != 0) return -1;
    if (a.plain_target && a.op <= 1) {
        // The two commonest operators on element 0, as assign_integer does them.
        std::int64_t& element = x.integers[0];
        element = a.op == 0 ? number
                            : static_cast<std::int64_t>(static_cast<std::uint64_t>(element) + static_cast<std::uint64_t>(number));
    } else {
        assign_integer(x, index, a.op, number);
    }
    return e.quit_request ? -1 : 0;
}

// The target's program names one user variable: the variable alone, or one element of it.
bool names_one_variable(const CompiledExpression& x, std::int32_t& variable) {
    if (!x.has_integer_program) return false;
    const IntegerStep& first = x.program.front();
    const IntegerStep& last = x.program.back();
    const bool plain = x.program.size() == 1 && first.kind == IntegerStep::Kind::user_variable;
    // The element form is either a program opened by open_subscripts and closed by
    // close_subscripts at position 0, or a single element step. variable is written even when the
    // result is false.
    const bool element = (first.kind == IntegerStep::Kind::open_subscripts &&
                          last.kind == IntegerStep::Kind::close_subscripts && last.position == 0) ||
                         (x.program.size() == 1 && first.kind == IntegerStep::Kind::element);
    variable = first.variable;
    return plain || element;
}

// The value of an integer program of one or two leaves and an operator, as direct leaves.
bool direct_leaves(const CompiledExpression& x, std::size_t variable_count, DirectOperands& operands) {
    if (!is_small_program(x)) return false;
    const auto leaf = [&](const IntegerStep& step, DirectLeaf& out) {
        // A variable leaf must index inside the variable table; constants need no check.
        if (step.kind != IntegerStep::Kind::constant && static_cast<std::size_t>(step.variable) >= variable_count)
            return false;
        out.kind = step.kind;
        out.variable = step.variable;
        out.constant = step.constant;
        return true;
    };
    if (!leaf(x.program[0], operands.left)) return false;
    // A single-leaf shape has no operator; otherwise program[1] is the right leaf and program[2]
    // holds the operator.
    if (x.shape == CompiledExpression::Shape::leaf) return true;
    operands.binary = x.program[2].op;
    return leaf(x.program[1], operands.right);
}

// This accepts only a target in parameter 0 and a value in parameter 1, with eval codes 0 and 2,
// no check, type code 1 or 3 and a compiled integer program, and the target must name one user
// variable. A plain target whose value fits as leaves gets assign_integer_direct. Anything else
// gets assign_expression_direct with both programs, and nullptr means that neither applies.
DirectHandler direct_expression_handler(const PreparedArgument& target, const PreparedArgument& value,
                                        std::size_t variable_count, DirectOperands& operands) {
    const auto integer_mode = [](const PreparedArgument& a) { return a.type_code == 1 || a.type_code == 3; };
    if (target.id != 0 || target.eval != 0 || target.check != 0 || !integer_mode(target) || target.compiled == nullptr ||
        value.id != 1 || value.eval != 2 || value.check != 0 || !integer_mode(value) || value.compiled == nullptr ||
        !value.compiled->has_integer_program) {
        return nullptr;
    }
    std::int32_t variable = 0;
    if (!names_one_variable(*target.compiled, variable) || variable < first_user_variable ||
        static_cast<std::size_t>(variable) >= variable_count) {
        return nullptr;
    }
    operands.target = variable;
    operands.op = value.op;
    operands.plain_target =
        target.compiled->program.size() == 1 && target.compiled->program[0].kind == IntegerStep::Kind::user_variable;
    if (operands.plain_target && direct_leaves(*value.compiled, variable_count, operands)) return assign_integer_direct;
    operands.target_program = target.compiled;
    operands.value_program = value.compiled;
    return assign_expression_direct;
}

}  // namespace

// Only two-argument assignments get a direct handler. A plain integer-variable target whose value
// is a constant or a user integer variable gets assign_integer_direct with one left leaf.
// Otherwise the expression handler is tried, and if it declines, a plain target with compiled text
// still gets assign_text_direct.
DirectHandler direct_assign_handler(std::span<const PreparedArgument> arguments, std::size_t variable_count,
                                    DirectOperands& operands) {
    const auto user_variable = [&](std::int32_t n) {
        return n >= first_user_variable && static_cast<std::size_t>(n) < variable_count;
    };
    if (arguments.size() == 2) {
        const PreparedArgument& target = arguments[0];
        const PreparedArgument& value = arguments[1];
        const bool plain_target = target.id == 0 && target.eval == 0 && target.check == 0 &&
                                  target.shortcut == PreparedArgument::Shortcut::integer_variable &&
                                  user_variable(target.variable);
        const bool plain_value = value.id == 1 && value.eval == 2 && value.check == 0 &&
                                 (value.shortcut == PreparedArgument::Shortcut::constant ||
                                  (value.shortcut == PreparedArgument::Shortcut::integer_variable &&
                                   user_variable(value.variable)));
        // Every direct assignment to a plain variable can store texts when the variable holds them.
        const bool text_value = value.id == 1 && value.eval == 2 && value.check == 0 && value.in_range &&
                                value.compiled != nullptr;
        if (plain_target && text_value) {
            operands.target = target.variable;
            operands.op = value.op;
            operands.text_value = value.compiled;
            operands.text_type_code = value.type_code;
        }
        if (!plain_target || !plain_value) {
            const DirectHandler integer = direct_expression_handler(target, value, variable_count, operands);
            return integer != nullptr || !(plain_target && text_value) ? integer : assign_text_direct;
        }
        operands.target = target.variable;
        if (value.shortcut == PreparedArgument::Shortcut::integer_variable) {
            operands.left.kind = IntegerStep::Kind::user_variable;
            operands.left.variable = value.variable;
        } else {
            operands.left.constant = value.constant;
        }
        operands.op = value.op;
        return assign_integer_direct;
    }
    return nullptr;
}

// Only the general handlers are registered here; direct handlers are chosen separately through
// direct_assign_handler.
void install_variable_handlers(HandlerTable& table) {
    table[op::assign] = assign_command;
    table[op::dim_int] = dim_int;
    table[op::dim_float] = dim_float;
    table[op::dim_string] = dim_string;
    table[op::array_op] = array_op;
}

}  // namespace nv
