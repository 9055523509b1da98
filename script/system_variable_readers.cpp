/*
 * Maps each system variable number to engine state. Reads take a number and a selector k and draw
 * on the clock, host memory status, windows, input counters, call parameters or process data,
 * falling back to maps of stored values; writes accept only a few numbers and report the rest.
 * Input variables go through input_code_of, which turns a number and k into an input code using
 * the program's input code map or joystick arithmetic, and that code then indexes the hold or
 * press arrays. Strings are cut to the engine's string buffer size before they are returned.
 */
#include "script/system_variable_readers.h"

#include <sys/time.h>

#include <algorithm>
#include <cstring>
#include <ctime>

#include "engine/engine.h"
#include "host/encoding.h"
#include "host/host.h"
#include "host/system_memory.h"
#include "script/interpreter.h"
#include "script/vm_state.h"

namespace nv {

namespace {

// Year, month, day, day of week, hour, minute, second, milliseconds of the local time now.
std::int64_t local_time_field(int field) {
    // Seconds and microseconds come from one gettimeofday call, so field 7 (milliseconds) belongs
    // to the same instant as the other fields; tm_year counts from 1900 and tm_mon from 0, hence
    // the adjustments below.
    timeval now{};
    gettimeofday(&now, nullptr);
    std::tm t{};
    const std::time_t seconds = now.tv_sec;
    localtime_r(&seconds, &t);
    switch (field) {
    case 0: return t.tm_year + 1900;
    case 1: return t.tm_mon + 1;
    case 2: return t.tm_mday;
    case 3: return t.tm_wday;
    case 4: return t.tm_hour;
    case 5: return t.tm_min;
    case 6: return t.tm_sec;
    case 7: return now.tv_usec / 1000;
    default: return 0;
    }
}

// Slots k run from 1 to call_parameter_count and are stored from index 0; call parameters and
// results are kept per call depth of the current thread, thread start parameters are not. The
// float and string readers reach this with base 50, 54 or 58 by subtracting 1 or 2 from their own
// numbers.
const ParameterValue* parameter(Engine& e, int base, std::int64_t k) {
    ScriptState& s = script_state(e);
    if (s.current == nullptr || k < 1 || k > call_parameter_count) return nullptr;
    const ThreadContext& t = *s.current;
    const auto i = static_cast<std::size_t>(k - 1);
    const auto level = static_cast<std::size_t>(t.call_depth);
    switch (base) {
    case 50: return &t.call_parameters[level][i];
    case 54: return &t.results[level][i];
    case 58: return &t.start_parameters[i];
    default: return nullptr;
    }
}

// Three ranges of numbers share the one 256-entry map, each starting at map index 0: 246 gives
// map[0], 380 gives map[0] too, and 240 gives map[128], the only range that reaches past 127.
int input_code_for(Engine& e, int number) {
    const auto& map = script_state(e).program.input_code_map;
    if (number >= 112 && number <= 240) return map[static_cast<std::size_t>((number - 112) & 0xFF)];
    if (number >= 246 && number <= 373) return map[static_cast<std::size_t>(number - 246)];
    if (number >= 380 && number <= 507) return map[static_cast<std::size_t>(number - 380)];
    return -1;
}

// Input code of a joystick direction (k: joystick) or button (k / 32, k mod 32).
int joystick_code(int which, std::int64_t k) {
    // For directions k is the joystick, so joystick 1, direction 2 gives 384 + 36 + 2 = 422; for
    // buttons k = 40 means joystick 1, button 8, giving 388 + 36 + 8 = 432. Each joystick thus
    // spans 36 codes.
    if (which < 4) return static_cast<int>(384 + 36 * k + which);
    return static_cast<int>(388 + 36 * (k / 32) + k % 32);
}

// Codes out of range, including the -1 of an unmapped variable, give null, so callers read 0 or
// skip the write.
std::int64_t* hold_counter(Engine& e, int code) {
    if (code < 0 || code >= input_code_count) return nullptr;
    return &e.input.hold[static_cast<std::size_t>(code)];
}

std::int64_t* press_count(Engine& e, int code) {
    if (code < 0 || code >= input_code_count) return nullptr;
    return &e.input.press_count[static_cast<std::size_t>(code)];
}

// A script may shorten or lengthen the current press or release, never contradict it.
void set_hold_counter(std::int64_t& counter, std::int64_t v) {
    // A held input at 5 set to 10 becomes 10 and set to -3 becomes 0; a released input at -2 set
    // to 4 becomes 0. A counter at 0 counts as released, so a positive value cannot start a press.
    if (counter > 0) {
        counter = v > 0 ? v : 0;
    } else {
        counter = v < 0 ? v : 0;
    }
}

// The input code named by an input system variable, or -1.
int input_code_of(Engine& e, int number, std::int64_t k) {
    // 109 takes the input code directly from k, with k of 0 or less naming none. The hold range
    // 241..245 and the press range 375..379 use joystick arithmetic, 245 and 379 being the
    // buttons.
    if (number == 109) return k > 0 ? static_cast<int>(k) : -1;
    if ((number >= 112 && number <= 240) || (number >= 246 && number <= 373)) return input_code_for(e, number);
    if (number >= 241 && number <= 244) return joystick_code(number - 241, k);
    if (number == 245) return joystick_code(4, k);
    if (number >= 375 && number <= 378) return joystick_code(number - 375, k);
    if (number == 379) return joystick_code(4, k);
    return -1;
}

}  // namespace

// Most numbers are answered by the switch; what falls through is tried as a code variable
// (380..512, which returns the input code itself), then as a hold or press counter, then among the
// stored integers, with 0 when nothing matches.
std::int64_t read_system_integer(Engine& e, int number, std::int64_t k) {
    ScriptState& s = script_state(e);
    switch (number) {
    case 0:
        // k 0..7 reads the clock now, 8..15 the same fields kept in start_time_fields; any other
        // selector gives 0.
        if (k >= 0 && k <= 7) return local_time_field(static_cast<int>(k));
        if (k >= 8 && k <= 15) return s.start_time_fields[static_cast<std::size_t>(k - 8)];
        return 0;
    case 1:
        if (k == 0) return e.host.now_ms();
        if (k >= 1 && k <= 4) return stopwatch_value(e, static_cast<int>(k));
        return 0;
    case 2: return e.process.os_version_code;
    case 3: return e.gpu.major_version;  // of the graphics interface presenting, 0 when software
    // Sizes keep their low 32 bits, as 32-bit games expect them.
    case 5: return static_cast<std::uint32_t>(host::memory_status().total_bytes);
    case 6: return host::memory_status().load_percent;
    case 7: return static_cast<std::uint32_t>(host::memory_status().available_bytes);
    case 4: return e.config.sound_enabled ? 1 : 0;
    case 9: return e.process.read_only_folder ? 1 : 0;
    case 11: return e.config.debug_mode ? 1 : 0;
    case 13: return e.process.argument_count;
    case loop_counter_variable: return loop_counter_value(s.current);
    case 49: return 999;
    case 50:
    case 54:
    case 58: {
        const ParameterValue* p = parameter(e, number, k);
        return p != nullptr ? p->integer : 0;
    }
    case 76: return 466;
    case 98:
    // 98 and 99 both read window 0, and 100..102 read windows 1..3 through number - 99, as the y
    // group below does with number - 104.
    case 99: return e.windows[0].mouse_x;
    case 100:
    case 101:
    case 102: return e.windows[static_cast<std::size_t>(number - 99)].mouse_x;
    case 103:
    case 104: return e.windows[0].mouse_y;
    case 105:
    case 106:
    case 107: return e.windows[static_cast<std::size_t>(number - 104)].mouse_y;
    case 110: return e.input.last_key;
    case 111: return e.input.last_button;
    case 15: return e.display.dropped_count;
    case 79: return e.process.desktop_bit_depth;
    case 82: return e.display.maximize_chosen;
    case 83: return e.display.minimize_chosen;
    case 84: return e.display.close_noted;
    case 85: return e.display.caption_double_clicked;
    case 97: return e.display.last_menu_command;
    case 80: return e.process.desktop_width;
    case 81: return e.process.desktop_height;
    case 86: return e.user_config.script_option;
    case 89: return s.variables.second_count;
    // Without a thread tree there is no folder to count, so the count is 0.
    case 91: return e.trees.threads ? thread_folder(e).child_count : 0;
    default: break;
    }
    if (number >= 380 && number <= 507) return input_code_for(e, number);
    if (number >= 508 && number <= 511) return joystick_code(number - 508, k);
    if (number == 512) return joystick_code(4, k);
    const int code = input_code_of(e, number, k);
    if (code >= 0) {
        // Numbers 246..379 count presses; the other input variables (109, 112..245) read hold
        // counters.
        const bool counts_presses = (number >= 246 && number <= 379);
        const std::int64_t* value = counts_presses ? press_count(e, code) : hold_counter(e, code);
        return value != nullptr ? *value : 0;
    }
    const auto stored = s.stored_system_integers.find(number);
    return stored != s.stored_system_integers.end() ? stored->second : 0;
}

double read_system_float(Engine& e, int number, std::int64_t k) {
    // Only pi and the three real parameter groups have float values; every other number reads 0.0.
    if (number == 10) return 3.141592653589793;
    if (number == 51 || number == 55 || number == 59) {
        const ParameterValue* p = parameter(e, number - 1, k);
        return p != nullptr ? p->real : 0.0;
    }
    return 0.0;
}

int read_system_string(Engine& e, int number, std::int64_t k, std::string& out) {
    ScriptState& s = script_state(e);
    out.clear();
    switch (number) {
    case 12:
        if (k >= 0 && k < argument_slots) out = e.process.arguments[static_cast<std::size_t>(k)];
        break;
    case 14:
        if (k < 0 || k >= e.display.dropped_count) {
            // Named as the script would write it, with the list's size.
            report_error_at(107010, true, "dropped_files[" + std::to_string(k) + "]", std::to_string(e.display.dropped_count));
            return -1;
        }
        // A count the script raised past the list reads empty texts.
        if (static_cast<std::size_t>(k) < e.display.dropped_files.size()) out = e.display.dropped_files[static_cast<std::size_t>(k)];
        break;
    case 52:
    case 56:
    case 60: {
        const ParameterValue* p = parameter(e, number - 2, k);
        if (p != nullptr) out = p->text;
        break;
    }
    case 71: out = e.process.program_folder; break;
    case 72: out = e.process.project_folder; break;
    case 73: out = "save\\"; break;
    case 74: out = e.process.data_folder; break;
    case 75: out = e.process.documents_folder; break;
    case 90:
        if (s.current_node != nullptr) out = s.current_node->name;
        break;
    case 92:
        if (k >= 0 && k <= 255) out.assign(1, static_cast<char>(k));
        break;
    case 87: out = e.message.text_bytes(); break;
    case 88: out = e.message.kinds_text(); break;
    case 94: out = e.sound.base_folder; break;
    case 93: out = e.layers.current_cg_folder; break;
    case 95: out = s.thread_base_folder; break;
    default: {
        const auto stored = s.stored_system_strings.find(number);
        if (stored != s.stored_system_strings.end()) out = stored->second;
        break;
    }
    }
    // The cut leaves room for a terminator in a buffer of string_buffer_size bytes.
    if (out.size() > string_buffer_size - 1) out.resize(string_buffer_size - 1);
    return 0;
}

int write_system_integer(Engine& e, int number, std::int64_t k, std::int64_t value) {
    switch (number) {
    case 110:
        e.input.last_key = static_cast<int>(value);
        return 0;
    case 111:
        e.input.last_button = static_cast<int>(value);
        return 0;
    case 15: e.display.dropped_count = value; return 0;
    case 97: e.display.last_menu_command = value; return 0;
    // 82..85 keep the low byte.
    case 82: e.display.maximize_chosen = static_cast<std::uint8_t>(value); return 0;
    case 83: e.display.minimize_chosen = static_cast<std::uint8_t>(value); return 0;
    case 84: e.display.close_noted = static_cast<std::uint8_t>(value); return 0;
    case 85: e.display.caption_double_clicked = static_cast<std::uint8_t>(value); return 0;
    default: break;
    }
    // Hold variables are 109 and 112..245, press variables 246..373 and 375..379; when the code
    // maps to no counter the write is accepted and changes nothing.
    const bool hold = number == 109 || (number >= 112 && number <= 245);
    const bool presses = (number >= 246 && number <= 373) || (number >= 375 && number <= 379);
    if (hold || presses) {
        if (number == 109 && k <= 0) {
            // The hold counter of no input: nothing to change.
            return 0;
        }
        const int code = input_code_of(e, number, k);
        if (hold) {
            if (std::int64_t* counter = hold_counter(e, code)) set_hold_counter(*counter, value);
        } else if (std::int64_t* count = press_count(e, code)) {
            *count = value;
        }
        return 0;
    }
    report_error_at_plain(101150, true);
    return -1;
}

int write_system_string(Engine& e, int number, std::int64_t, const std::string& value) {
    ScriptState& s = script_state(e);
    if (number == 87 || number == 88) {
        // Written over the start of the buffer with its terminator; counts and positions stay.
        const std::size_t n = std::min<std::size_t>(value.size(), message_capacity - 1);
        char* buffer = number == 87 ? reinterpret_cast<char*>(e.message.text.data()) : e.message.kinds.data();
        std::memcpy(buffer, value.data(), n);
        buffer[n] = '\0';
        return 0;
    }
    if (number == 93) {
        // The current CG folder holds 255 bytes; a two-byte character that would not fit whole
        // is left out.
        constexpr std::size_t cg_folder_limit = 255;
        // With 254 single-byte characters followed by a lead byte, the loop stops at 254, since
        // 254 + 2 passes 255.
        std::size_t length = 0;
        while (length < value.size()) {
            const std::size_t step = host::is_sjis_lead(static_cast<std::uint8_t>(value[length])) ? 2 : 1;
            if (length + step > cg_folder_limit) break;
            length += step;
        }
        e.layers.current_cg_folder = value.substr(0, length);
        return 0;
    }
    // 96 is only remembered here; read_system_string returns it through the stored strings.
    if (number == 96) {
        s.stored_system_strings[number] = value;
        return 0;
    }
    report_error_at_plain(101150, true);
    return -1;
}

}  // namespace nv
