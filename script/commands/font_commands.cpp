// The font slots (font_set) and the text information query (text_info).
#include <algorithm>

#include "engine/engine.h"
#include "host/encoding.h"
#include "script/commands/commands.h"
#include "script/vm_state.h"
#include "text/font_list.h"
#include "text/glyph_render.h"

namespace nv {

namespace {

namespace op {
// These numbers index both the handler table filled by install_font_handlers and the program's
// command table that check_font_number reads parameter names from.
constexpr int font_set = 21, text_info = 22;
}

// A style value combined with the base value by the argument's operator, within 0..maximum
// except for a plain set.
std::int64_t combine(int op, std::int64_t base, std::int64_t v, std::int64_t maximum) {
    // The arithmetic below is done on unsigned values so an overflow wraps instead of being
    // undefined; this lambda turns the wrapped bits back into a signed value.
    const auto wrap = [](std::uint64_t x) { return static_cast<std::int64_t>(x); };
    switch (op) {
    case 0: return v;
    // Adding is capped only above: base 0xFFFF00 plus 0x200 gives 0x1000100, cut to 0xFFFFFF,
    // while a negative v can leave the result below 0.
    case 1: return std::min(wrap(static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(v)), maximum);
    // Subtracting is floored only at 0: base 5 minus 8 gives -3, returned as 0.
    case 2: return std::max<std::int64_t>(wrap(static_cast<std::uint64_t>(base) - static_cast<std::uint64_t>(v)), 0);
    case 3: return std::clamp<std::int64_t>(wrap(static_cast<std::uint64_t>(base) * static_cast<std::uint64_t>(v)), 0, maximum);
    case 4:
        // Dividing by zero leaves the base unchanged rather than failing.
        if (v == 0) return base;
        if (base == INT64_MIN && v == -1) return maximum;  // the one quotient that overflows
        // Truncating division, then clamped: a size base of 256 divided by 3 gives 85.
        return std::clamp<std::int64_t>(base / v, 0, maximum);
    // An unknown operator keeps the base.
    default: return base;
    }
}

// Checks a 1-based font number; reports and returns -1 when it is outside the list.
int check_font_number(Engine& e, int opcode, int parameter, std::int64_t k) {
    const ScriptState& s = script_state(e);
    const std::string& command = s.program.command_name(opcode);
    const auto& params = s.program.commands[static_cast<std::size_t>(opcode)].parameters;
    // The parameter name is used only in the report text; an index past the command's parameter
    // list gives an empty name.
    const std::string name = static_cast<std::size_t>(parameter) < params.size() ? params[static_cast<std::size_t>(parameter)].name : std::string();
    const auto count = static_cast<std::int64_t>(text_state(e).fonts.size());
    if (k < 1) {
        report_error_at(101010, true, command, name, k, 1);
        return -1;
    }
    // With an empty font list the count is 0, so every number of 1 or more is reported here.
    if (k > count) {
        report_error_at(101240, true, command, name, k, count);
        return -1;
    }
    return 0;
}

int font_set() {
    Engine& e = current_engine();
    ScriptState& s = script_state(e);
    // A failed argument evaluation returns before any slot or message style has changed.
    if (evaluate_arguments(e, op::font_set) != 0) return -1;
    Arguments& a = s.args;
    TextState& t = text_state(e);
    MessageTextState& m = e.message;
    if (a.present(0)) {
        const std::int64_t slot = a.value(0);
        // A slot number outside 0..font_slot_count-1 is ignored and the current slot stays as it
        // was.
        if (slot >= 0 && slot < font_slot_count) t.current_slot = static_cast<int>(slot);
    }
    if (a.present(1)) {
        const std::int64_t k = a.value(1);
        if (check_font_number(e, op::font_set, 1, k) != 0) return -1;
        // Font numbers are 1-based in the script; the face index is 0-based.
        set_face_by_index(t, static_cast<int>(k - 1));
    }
    // The name is applied after the numbered face, so when both are given the name's call comes
    // last.
    if (a.present(2)) set_face_by_name(t, a.text(2));
    FontSlot& slot = t.current();
    // Changes to slot 0 are copied into the message text style as well.
    const bool mirror = t.current_slot == 0;
    if (a.present(3)) {
        slot.antialias = static_cast<std::uint8_t>(a.value(3));
        if (mirror) m.antialias = slot.antialias;
    }
    // Parameters 4..9: colour 1, colour 2, blend, size, height, bold. The base of every
    // operator is the message text's style, whichever slot is current.
    struct Field {
        int id;
        std::int64_t base;
        std::int64_t maximum;
    };
    // Example: colour 1 given with operator 1 (add) and value 0x20 while the message colour is
    // 0x10 gives 0x30, then capped at 0xFFFFFF.
    const Field fields[] = {{4, m.current_colour1, 0xFFFFFF}, {5, m.current_colour2, 0xFFFFFF},
                            {6, m.blend, 1},                  {7, m.current_size, 256},
                            {8, m.current_height, 256},       {9, m.current_bold, 1}};
    for (const Field& f : fields) {
        if (!a.present(f.id)) continue;
        const std::int64_t v = combine(a.slot(f.id).op, f.base, a.value(f.id), f.maximum);
        // A plain set (operator 0) is not limited by the maximum, so large values are cut to 32
        // bits here.
        const auto v32 = static_cast<std::int32_t>(v);
        switch (f.id) {
        case 4:
            slot.colour1 = v32;
            if (mirror) m.current_colour1 = v32;
            break;
        case 5:
            slot.colour2 = v32;
            if (mirror) m.current_colour2 = v32;
            break;
        case 6:
            slot.blend = static_cast<std::uint8_t>(v);
            if (mirror) m.blend = slot.blend;
            break;
        case 7:
            slot.size = v32;
            if (mirror) m.current_size = v32;
            break;
        case 8:
            slot.height = v32;
            if (mirror) m.current_height = v32;
            break;
        default:
            slot.bold = v32;
            // The message text keeps bold as 8 bits, so its mirror is narrowed further than the
            // slot's.
            if (mirror) m.current_bold = static_cast<std::int8_t>(v);
            break;
        }
    }
    // The current slot goes back to 0 after every call, so a slot chosen by parameter 0 lasts only
    // for this command.
    t.current_slot = 0;
    return 0;
}

// The first character of a Shift-JIS text.
std::string_view first_character(std::string_view text) {
    // An empty text or one starting with a NUL byte has no first character.
    if (text.empty() || text[0] == '\0') return {};
    // A lead byte counts as two bytes only when a second byte follows; a lone trailing lead byte
    // is taken as a one-byte character.
    const bool two = host::is_sjis_lead(static_cast<std::uint8_t>(text[0])) && text.size() >= 2;
    return text.substr(0, two ? 2 : 1);
}

int text_info() {
    Engine& e = current_engine();
    ScriptState& s = script_state(e);
    if (evaluate_arguments(e, op::text_info) != 0) return -1;
    Arguments& a = s.args;
    TextState& t = text_state(e);
    const MessageTextState& m = e.message;
    const auto store = [&](std::int64_t v) {
        // Without a destination in parameter 16 nothing is stored and the query succeeds.
        if (!a.present(16)) return 0;
        // Only the wrong-type result -2 fails the command; a destination with no storage returns
        // -1 from store_integer and is ignored.
        return store_integer(e, a.slot(16), v) == -2 ? -1 : 0;
    };
    const std::pair<int, std::int64_t> style[] = {{2, m.antialias}, {3, m.current_colour1}, {4, m.current_colour2},
                                                  {5, m.blend},     {6, m.current_size},    {7, m.current_height},
                                                  {8, m.current_bold}};
    // The first present style parameter in this table order decides the single value stored.
    for (const auto& [id, value] : style) {
        if (a.present(id)) return store(value);
    }
    // Parameter 9 reports the font count only when its value is 1; other values fall through to
    // the later queries.
    if (a.present(9) && a.value(9) == 1) return store(static_cast<std::int64_t>(t.fonts.size()));
    if (a.present(10)) return store(0);
    if (a.present(12) || a.present(13)) {
        // The character is measured with the message text's current style; without parameter 15 an
        // empty character is rendered.
        const std::string_view c = first_character(a.present(15) ? std::string_view(a.text(15)) : std::string_view());
        const GlyphMeasure g = render_character(e, c, m.current_size, m.current_height, m.current_bold, m.antialias);
        if (e.quit_request) return -1;
        return store(a.present(12) ? g.width : g.height);
    }
    const bool face_name = a.present(1) && a.value(1) == 1;
    const bool non_japanese = !face_name && a.present(11) && a.value(11) == 1;
    if (face_name || non_japanese) {
        // Without an explicit font number the current slot's face is used, converted to a 1-based
        // number.
        const std::int64_t k = a.present(0) ? a.value(0) : t.current().face + 1;
        if (check_font_number(e, op::text_info, 0, k) != 0) return -1;
        const FontEntry& f = t.fonts[static_cast<std::size_t>(k - 1)];
        if (non_japanese) return store(f.non_japanese);
        // A name query with no destination stores nothing and succeeds.
        if (!a.present(16)) return 0;
        return store_text(e, a.slot(16), f.name) == -2 ? -1 : 0;
    }
    // A call matching none of the queries stores 0.
    return store(0);
}

}  // namespace

void install_font_handlers(HandlerTable& table) {
    table[op::font_set] = font_set;
    table[op::text_info] = text_info;
}

}  // namespace nv
