// Error-check switches, the frame rate, mathematics, variable queries and data files.
#include <zlib.h>

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "host/encoding.h"
#include "host/host.h"
#include "script/commands/commands.h"
#include "script/data_file_scan.h"
#include "script/vm_state.h"
#include "storage/data_file.h"

namespace nv {

namespace {

namespace op {
constexpr int file_to_vars = 7, file_count = 8, error_checks = 13, frame_rate = 23, input_switches = 35;
constexpr int math = 46, var_query = 85;
}

// Copies each present argument k from 2 to 99 into error_checks slot k-1, so slot 0 is never
// written here and absent arguments leave their slots unchanged. Values are truncated to a byte,
// e.g. argument 5 with value 300 stores 44 in slot 4.
int error_checks() {
    Engine& e = current_engine();
    ScriptState& s = script_state(e);
    if (evaluate_arguments(e, op::error_checks) != 0) return -1;
    for (int k = 2; k <= 99; ++k) {
        if (s.args.present(k)) s.error_checks[static_cast<std::size_t>(k - 1)] = static_cast<std::uint8_t>(s.args.value(k));
    }
    return 0;
}

// Setting a new rate moves the current second's frame and composition counters into the
// last-second fields and restarts counting from the host's current time. Argument 1 alone only
// toggles frame skipping and leaves the counters untouched.
int frame_rate() {
    Engine& e = current_engine();
    ScriptState& s = script_state(e);
    if (evaluate_arguments(e, op::frame_rate) != 0) return -1;
    FrameClock& c = e.clock;
    if (s.args.present(0)) {
        c.frames_per_second = static_cast<int>(s.args.value(0));
        c.last_second_frames = c.frames_this_second;
        c.last_second_composed = c.composed_this_second;
        c.frames_this_second = 0;
        c.composed_this_second = 0;
        c.published_second = e.host.now_ms();
    }
    if (s.args.present(1)) c.frame_skip_allowed = s.args.value(1) != 0;
    return 0;
}

// Keyboard, joystick and mouse input on or off; switching the mouse off hides the cursor.
int input_switches() {
    Engine& e = current_engine();
    ScriptState& s = script_state(e);
    if (evaluate_arguments(e, op::input_switches) != 0) return -1;
    Arguments& a = s.args;
    InputState& in = e.input;
    if (a.present(0)) in.keyboard_enabled = static_cast<std::uint8_t>(a.value(0)) != 0;
    if (a.present(1)) in.joystick_polling = static_cast<std::uint8_t>(a.value(1)) != 0;
    if (a.present(2)) {
        const bool enable = static_cast<std::uint8_t>(a.value(2)) != 0;
        // Cursor requests are sent only when the state actually changes, so repeating the current
        // setting makes no request.
        if (in.mouse_enabled && !enable) request_cursor_hide(e);
        if (!in.mouse_enabled && enable) request_cursor_show(e);
        in.mouse_enabled = enable;
    }
    return 0;
}

// Operand 1 is read into x and operand 2 into y. Only the first present function in the table runs
// and stores its double into parameter 0; if none is present, the random selector (20) and then
// the CRC selector (21) are tried. A store result of -2 becomes -1, and any other store result
// counts as success.
int math() {
    Engine& e = current_engine();
    ScriptState& s = script_state(e);
    if (evaluate_arguments(e, op::math) != 0) return -1;
    Arguments& a = s.args;
    if (!a.present(0)) return 0;
    const ArgumentSlot& dest = a.slot(0);
    double x = 0, y = 0;
    const auto operand = [&](int id, double& out, bool force_float) {
        if (!a.present(id)) return 0;
        const ArgumentSlot& slot = a.slot(id);
        return evaluate_float(e, force_float ? 2 : slot.type_code, slot.raw, out);
    };
    // For sine and cosine, operand 1 is evaluated with type code 2 whatever its own code is, which
    // forces a floating read. Every other function uses the operand's own type code.
    const bool trig = a.present(4) || a.present(7);
    if (operand(1, x, trig) != 0 || operand(2, y, false) != 0) return -1;

    // When several selectors are present, only the first match in this list runs, e.g. selectors 4
    // and 19 together give sin(x). Every entry takes (x, y), and the one-argument functions ignore
    // y.
    const std::pair<int, double (*)(double, double)> functions[] = {
        {4, [](double v, double) { return std::sin(v); }},   {7, [](double v, double) { return std::cos(v); }},
        {10, [](double v, double) { return std::tan(v); }},  {5, [](double v, double) { return std::asin(v); }},
        {8, [](double v, double) { return std::acos(v); }},  {6, [](double v, double) { return std::sinh(v); }},
        {9, [](double v, double) { return std::cosh(v); }},  {13, [](double v, double) { return std::tanh(v); }},
        {11, [](double v, double) { return std::atan(v); }}, {12, [](double v, double w) { return std::atan2(v, w); }},
        {14, [](double v, double) { return v; }},            {15, [](double v, double) { return std::fabs(v); }},
        {16, [](double v, double) { return std::exp(v); }},  {17, [](double v, double) { return std::log(v); }},
        {18, [](double v, double) { return std::log10(v); }}, {19, [](double v, double w) { return std::pow(v, w); }},
    };
    for (const auto& [id, f] : functions) {
        if (!a.present(id)) continue;
        // The absolute value is stored for integer operands only.
        if (id == 15 && (!a.present(1) || a.slot(1).type_code != 1)) return 0;
        return store_real(e, dest, f(x, y)) == -2 ? -1 : 0;
    }
    // This gives a random integer in the inclusive range [lo, hi], with the bounds swapped if they
    // are reversed. The span is unsigned, so a full 64-bit range wraps to 0 and the raw random
    // value is then used unreduced. For example, lo=3 and hi=7 give span 5 and a result of 3 +
    // r%5.
    if (a.present(20)) {
        std::int64_t lo = 0, hi = 0;
        if (a.present(1) && evaluate_integer(e, a.slot(1).type_code, a.slot(1).raw, lo) != 0) return -1;
        if (a.present(2) && evaluate_integer(e, a.slot(2).type_code, a.slot(2).raw, hi) != 0) return -1;
        if (hi < lo) std::swap(lo, hi);
        const std::uint64_t span = static_cast<std::uint64_t>(hi) - static_cast<std::uint64_t>(lo) + 1;
        const std::uint64_t r = e.random();
        const std::uint64_t offset = span == 0 ? r : r % span;
        return store_integer(e, dest, static_cast<std::int64_t>(static_cast<std::uint64_t>(lo) + offset)) == -2 ? -1 : 0;
    }
    // This is the CRC-32 of argument 3's text up to its first NUL byte. When argument 3 is absent,
    // the empty text gives 0.
    if (a.present(21)) {
        const std::string& text = a.present(3) ? a.text(3) : std::string();
        // When there is no NUL, find returns npos, so min yields the whole size.
        const std::size_t length = std::min(text.size(), text.find('\0'));
        const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(length));
        return store_integer(e, dest, static_cast<std::int64_t>(crc)) == -2 ? -1 : 0;
    }
    return 0;
}

// Each Shift-JIS lead byte and the byte after it count as one character, so a two-byte character
// followed by two ASCII letters counts 3. A lead byte in the last position still counts as one.
std::int64_t character_count(std::string_view text) {
    std::int64_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++n) i += host::is_sjis_lead(static_cast<std::uint8_t>(text[i])) ? 2 : 1;
    return n;
}

// Parameter 0 names the variable and element to examine, and parameter 1 receives the answer. The
// first present selector from 2 upward decides what is stored: the type, the byte width of the
// element's first character, the dimension count, one dimension size (selectors 5..12 map to
// dimensions 0..7), the character count, or a search result.
int var_query() {
    Engine& e = current_engine();
    ScriptState& s = script_state(e);
    if (evaluate_arguments(e, op::var_query) != 0) return -1;
    Arguments& a = s.args;
    if (!a.present(0) || !a.present(1)) return 0;
    Variable* src = s.variables.find(a.slot(0).variable);
    if (src == nullptr) return -1;
    const std::int64_t index = a.slot(0).element;
    const ArgumentSlot& dest = a.slot(1);
    const auto store = [&](std::int64_t v) { return store_integer(e, dest, v) == -2 ? -1 : 0; };
    if (a.present(2)) return store(static_cast<int>(src->type));
    if (a.present(3)) {
        if (!src->has_storage()) return 0;
        const std::string_view text = get_string_element(*src, index);
        // An empty element has no first character to measure, so it is reported with the command
        // name and with the name of parameter 3 when the command has one.
        if (text.empty()) {
            report_error_at(101450, true, s.program.command_name(op::var_query),
                            s.program.commands[op::var_query].parameters.size() > 3
                                ? s.program.commands[op::var_query].parameters[3].name
                                : std::string());
            return -1;
        }
        return store(host::is_sjis_lead(static_cast<std::uint8_t>(text[0])) ? 2 : 1);
    }
    if (a.present(4)) return store(src->dimension_count);
    for (int k = 5; k <= 12; ++k) {
        if (a.present(k)) return store(src->dimensions[static_cast<std::size_t>(k - 5)]);
    }
    if (!src->has_storage()) return 0;  // a system variable has no elements to look at
    if (a.present(13)) {
        if (src->type != VariableType::string) {
            report_error_at_plain(108220, true);
            return -1;
        }
        return store(character_count(get_string_element(*src, index)));
    }
    // This searches from the start index (argument 18, raised to 0 if negative) for the first
    // element equal to the argument for the variable's type. Integers use 15, reals use 16 (the
    // integer argument converted to double) and strings use 17. The scan runs up to the first
    // dimension size, or up to element_count when that size is 0, and never goes past
    // element_count. It stores -1 when nothing matches and 0 for any other variable type.
    if (a.present(14)) {
        const std::int64_t n = src->dimensions[0] > 0 ? src->dimensions[0] : src->element_count;
        const std::int64_t start = a.present(18) ? a.value(18) : 0;
        std::int64_t found = -1;
        for (std::int64_t i = std::max<std::int64_t>(start, 0); i < n && i < src->element_count && found < 0; ++i) {
            const auto at = static_cast<std::size_t>(i);
            switch (src->type) {
            case VariableType::integer:
                if (a.present(15) && src->integers[at] == a.value(15)) found = i;
                break;
            case VariableType::real:
                if (a.present(16) && src->reals[at] == static_cast<double>(a.value(16))) found = i;
                break;
            case VariableType::string:
                if (a.present(17) && src->strings[at] == a.text(17)) found = i;
                break;
            default: return store(0);
            }
        }
        return store(found);
    }
    return 0;
}

// Reads the data file named by parameter 0; -1 when it cannot be read.
int read_data(Engine& e, std::vector<std::uint8_t>& data) {
    Arguments& a = script_state(e).args;
    std::string name;
    if (normalise_path(a.present(0) ? a.text(0) : std::string(), "", true, name) == PathStatus::error) return -1;
    // Slashes become backslashes, but the byte after each Shift-JIS lead byte is skipped, so a
    // trail byte equal to '/' is left alone.
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (host::is_sjis_lead(static_cast<std::uint8_t>(name[i]))) ++i;
        else if (name[i] == '/') name[i] = '\\';
    }
    FileRequest request;
    if (read_data_file(request, name, true, true) != read_ok) return -1;
    data = std::move(request.data);
    return 0;
}

// Each field that scan_data_fields yields from the chosen line (values below 1 are passed as 0) is
// stored into successive string elements of parameter 2's variable, truncated to
// string_buffer_size-1 bytes. A failed store stops further stores only when it also raised
// quit_request; otherwise scanning carries on.
int file_to_vars() {
    Engine& e = current_engine();
    ScriptState& s = script_state(e);
    if (evaluate_arguments(e, op::file_to_vars) != 0) return -1;
    Arguments& a = s.args;
    std::vector<std::uint8_t> data;
    if (read_data(e, data) != 0) return -1;
    // The appended CR LF terminates the last line even when the file itself does not end with one.
    data.push_back('\r');
    data.push_back('\n');
    if (!a.present(2)) return 0;
    Variable* dest = s.variables.find(a.slot(2).variable);
    if (dest == nullptr) return -1;
    const std::int64_t line = a.present(1) ? a.value(1) : 0;
    std::int64_t element = 0;
    bool failed = false;
    scan_data_fields(data, line >= 1 ? line : 0, true, [&](std::string_view field) {
        if (failed) return;
        if (set_string_element(*dest, element++, field.substr(0, string_buffer_size - 1)) != 0 && e.quit_request) failed = true;
    });
    return failed ? -1 : 0;
}

// With parameter 2 present, this counts the fields scan_data_fields yields from the chosen line;
// with only parameter 1 present, it counts lines. The file is read before destination 3 is
// checked, so an unreadable file makes the command fail even when there is nowhere to store the
// count.
int file_count() {
    Engine& e = current_engine();
    ScriptState& s = script_state(e);
    if (evaluate_arguments(e, op::file_count) != 0) return -1;
    Arguments& a = s.args;
    if (!a.present(1) && !a.present(2)) return 0;
    std::vector<std::uint8_t> data;
    if (read_data(e, data) != 0) return -1;
    if (!a.present(3)) return 0;
    std::int64_t count = 0;
    if (a.present(2)) {
        const std::int64_t line = a.present(1) ? a.value(1) : 0;
        scan_data_fields(data, line >= 1 ? line : 0, false, [&](std::string_view) { ++count; });
    } else {
        count = count_data_lines(data);
    }
    return store_integer(e, a.slot(3), count) == -2 ? -1 : 0;
}

}  // namespace

// Each handler is registered under its opcode, and the same opcode selects its parameter list in
// evaluate_arguments.
void install_utility_handlers(HandlerTable& table) {
    table[op::file_to_vars] = file_to_vars;
    table[op::file_count] = file_count;
    table[op::error_checks] = error_checks;
    table[op::frame_rate] = frame_rate;
    table[op::input_switches] = input_switches;
    table[op::math] = math;
    table[op::var_query] = var_query;
}

}  // namespace nv
