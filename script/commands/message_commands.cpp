// Message text: appending characters, values and control elements, ending a message, the
// message settings and the message state query.
#include <cstdio>

#include "engine/engine.h"
#include "host/encoding.h"
#include "script/commands/commands.h"
#include "script/expression.h"
#include "script/vm_state.h"
#include "text/message_text.h"
#include "text/text_target.h"

namespace nv {

namespace {

namespace op {
constexpr int message_end = 64, message_settings = 80, message_query = 81, message_value = 86;
constexpr int message_text = 91;
}  // namespace op

// Text limits: the bytes appended must leave the text below these counts.
constexpr int raw_text_limit = 8191;
constexpr int formatted_text_limit = 8190;
constexpr std::size_t formatted_value_limit = 1024;

// The report says how much text is kept, since authors meet this when a scene never clears it.
int message_full(const MessageTextState& m) {
    report_error_at(102000, true, static_cast<int>(m.byte_count));
    return -1;
}

// Appends a control element; the element arrays running full is reported as a full message.
int append_control(MessageTextState& m, char kind, bool sized) {
    return append_control_element(m, kind, sized) ? 0 : message_full(m);
}

// Appends the characters of Shift-JIS bytes, one element each. A lead byte without its trail
// byte counts as a one-byte character.
int append_characters(MessageTextState& m, std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const bool two = host::is_sjis_lead(static_cast<std::uint8_t>(bytes[i])) && i + 1 < bytes.size();
        const std::size_t length = two ? 2 : 1;
        if (!append_character(m, bytes.substr(i, length))) return message_full(m);
        i += length;
    }
    terminate_message(m);
    return 0;
}

// message_end: appends the elements that end a message and makes the thread wait until the
// message progress step has shown it.
int message_end() {
    Engine& e = current_engine();
    ScriptState& s = script_state(e);
    ThreadContext& t = *s.current;
    ScriptRecord& script = s.program.scripts[static_cast<std::size_t>(t.script)];
    const auto command = static_cast<std::uint32_t>(s.current_command);
    if (script.argument_counts[command] >= 1) {
        const DescriptorView d = script.descriptor(command, 0);
        t.message_position = {static_cast<std::int32_t>(d.u32_at(0)), static_cast<std::int32_t>(d.u32_at(4))};
    }
    MessageTextState& m = e.message;
    if (m.display_active != 0) {
        if (m.end_click_wait != 0 && append_control(m, message_element::click_wait, false) != 0) return -1;
        if (m.end_new_line != 0 && append_control(m, message_element::new_line, true) != 0) return -1;
        if (m.end_new_page != 0 && append_control(m, message_element::new_page, false) != 0) return -1;
    } else {
        m.clear_request = true;
    }
    if (append_control(m, message_element::no_effect, false) != 0) return -1;
    terminate_message(m);
    t.message_wait = 1;
    return -1;
}

int input_slot_value(std::int64_t v) { return v == 0 ? no_input_code : static_cast<int>(v); }

int message_settings() {
    Engine& e = current_engine();
    ScriptState& s = script_state(e);
    if (evaluate_arguments(e, op::message_settings) != 0) return -1;
    Arguments& a = s.args;
    MessageTextState& m = e.message;
    if (a.present(0) && set_message_layer(e, a.text(0), s.program.command_name(op::message_settings)) != 0) {
        return -1;
    }
    if (a.present(1)) m.display_active = static_cast<std::uint8_t>(a.value(1));
    for (int k = 0; k < 4; ++k) {
        if (a.present(2 + k)) m.advance_inputs[static_cast<std::size_t>(k)] = input_slot_value(a.value(2 + k));
        if (a.present(6 + k)) m.skip_inputs[static_cast<std::size_t>(k)] = input_slot_value(a.value(6 + k));
    }
    if (a.present(10)) m.character_delay = static_cast<std::int32_t>(a.value(10));
    if (a.present(15) && a.value(15) == 1) {
        if (append_control(m, message_element::click_wait, true) != 0) return -1;
        terminate_message(m);
        if (m.display_active != 0) return -1;  // yield; the rest of the command is not applied
    }
    const std::pair<int, char> breaks[] = {{11, message_element::new_line},
                                           {12, message_element::new_page},
                                           {13, message_element::new_line_alt},
                                           {14, message_element::new_page_alt}};
    for (const auto& [id, kind] : breaks) {
        if (a.present(id) && a.value(id) == 1 && append_control(m, kind, true) != 0) return -1;
    }
    terminate_message(m);
    if (a.present(16) && a.value(16) == 1) {
        m.clear_request = true;
        clear_message(m);
    }
    if (a.present(17)) m.end_new_line = static_cast<std::int32_t>(a.value(17));
    if (a.present(18)) m.end_new_page = static_cast<std::int32_t>(a.value(18));
    if (a.present(19)) m.end_click_wait = static_cast<std::int32_t>(a.value(19));
    return 0;
}

int message_query() {
    Engine& e = current_engine();
    ScriptState& s = script_state(e);
    if (evaluate_arguments(e, op::message_query) != 0) return -1;
    Arguments& a = s.args;
    if (!a.present(8)) return 0;
    const MessageTextState& m = e.message;
    const std::int64_t values[] = {m.display_active, m.pen_x,       m.pen_y,          m.click_wait ? 1 : 0,
                                   m.end_new_line,   m.end_new_page, m.end_click_wait};
    for (int k = 1; k <= 7; ++k) {
        if (a.present(k)) return store_integer(e, a.slot(8), values[k - 1]) == -2 ? -1 : 0;
    }
    return 0;
}

// message_text: the first argument's bytes as written in the script, not evaluated.
int message_text() {
    Engine& e = current_engine();
    ScriptState& s = script_state(e);
    if (evaluate_arguments(e, op::message_text) != 0) return -1;
    if (s.args.count < 1) return 0;
    const std::span<const std::uint8_t> raw = s.args.slots[1].raw;
    MessageTextState& m = e.message;
    if (static_cast<std::int64_t>(m.byte_count) + static_cast<std::int64_t>(raw.size()) >= raw_text_limit) {
        return message_full(m);
    }
    return append_characters(m, {reinterpret_cast<const char*>(raw.data()), raw.size()});
}

// message_value: the first argument formatted by its type; control bytes become spaces.
int message_value() {
    Engine& e = current_engine();
    ScriptState& s = script_state(e);
    if (evaluate_arguments(e, op::message_value) != 0) return -1;
    if (s.args.count < 1) return 0;
    const ArgumentSlot& slot = s.args.slots[1];
    std::string text;
    switch (slot.type_code) {
    case 1: {
        std::int64_t v = 0;
        if (evaluate_integer(e, 1, slot.raw, v) != 0) return -1;
        text = std::to_string(v);
        break;
    }
    case 2: {
        double v = 0;
        if (evaluate_float(e, 2, slot.raw, v) != 0) return -1;
        char buffer[400];
        std::snprintf(buffer, sizeof buffer, "%f", v);
        text = buffer;
        break;
    }
    default: {
        // A string with real arithmetic is shown as its string result too.
        std::size_t length = 0;
        if (evaluate_string(e, slot.type_code, slot.raw, text, length) != 0) return -1;
        break;
    }
    }
    MessageTextState& m = e.message;
    if (static_cast<std::int64_t>(text.size()) + m.byte_count >= formatted_text_limit) return message_full(m);
    if (text.size() > formatted_value_limit) {
        report_error_at_plain(102030, true);
        return -1;
    }
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<std::uint8_t>(text[i]);
        if (host::is_sjis_lead(byte) && i + 1 < text.size()) {
            i += 2;
            continue;
        }
        if (byte < 32 || byte > 126) text[i] = ' ';
        ++i;
    }
    return append_characters(m, text);
}

}  // namespace

void install_text_handlers(HandlerTable& table) {
    table[op::message_end] = message_end;
    table[op::message_settings] = message_settings;
    table[op::message_query] = message_query;
    table[op::message_value] = message_value;
    table[op::message_text] = message_text;
    install_font_handlers(table);
}

}  // namespace nv
