/*
 * Turns compiled project files into text listings, choosing a listing by file name. Script bodies
 * are listed command by command, interleaved with labels from the context's label file and with
 * source lines. Command and parameter names come from command_table, and each argument's slice of
 * the expression region is rendered by decode_expression. decode_expression replays a postfix
 * token stream on a stack of strings, so each operator wraps what it pops in parentheses. Variable
 * numbers become names from the system variable table, then the symbol file, then a numeric
 * fallback.
 */
#include "tools/nvdump/dump.h"

#include <cstdio>
#include <cstring>
#include <map>

#include "host/encoding.h"
#include "script/command_table.h"
#include "script/formats/config_file.h"
#include "script/system_variables.h"

namespace nv::nvdump {

namespace {

std::string utf8(std::string_view sjis) { return host::sjis_to_utf8(sjis); }

// Escapes only newline, tab, double quote and backslash. Every other byte passes through,
// including the bytes of UTF-8 multibyte characters.
std::string quoted(std::string_view text_utf8) {
    std::string out = "\"";
    for (char c : text_utf8) {
        if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else if (c == '"' || c == '\\') { out += '\\'; out += c; }
        else out += c;
    }
    return out + "\"";
}

// Numbers below system_variable_limit index the system variable table; an unnamed entry gives
// "sys" plus the number. Higher numbers are looked up in the symbol file, falling back to "var"
// plus the number.
std::string variable_name(int number, const SymbolFile& symbols) {
    if (number < 0) return "<bad variable token>";
    if (number < system_variable_limit) {
        const SystemVariable& sv = system_variables()[static_cast<std::size_t>(number)];
        if (!sv.name.empty()) return sv.name;
        return "sys" + std::to_string(number);
    }
    if (auto it = symbols.variables.find(number); it != symbols.variables.end()) return it->second.name;
    return "var" + std::to_string(number);
}

// Maps one-byte binary operator tokens to infix spellings, with letters standing for the
// two-character operators: S is <=, Z is >=, A is &&, O is ||. '=' becomes == and '!' becomes !=.
// Any other byte gives nullptr, which decode_expression shows as a hex token.
const char* operator_text(char token) {
    switch (token) {
    case '+': return "+"; case '-': return "-"; case '*': return "*"; case '/': return "/";
    case '%': return "%"; case '=': return "=="; case '!': return "!="; case '<': return "<";
    case '>': return ">"; case 'S': return "<="; case 'Z': return ">="; case 'A': return "&&";
    case 'O': return "||"; case '&': return "&"; case '|': return "|"; case '^': return "^";
    default: return nullptr;
    }
}

// Undoes the engine's literal rules: the delimiter ends the text, "\\" "\n" "\t" are escapes,
// a backslash before anything else is dropped, trail bytes are copied as they are.
std::string literal_text(std::span<const std::uint8_t> operand) {
    std::string out;
    if (operand.empty()) return out;
    // The first operand byte is the quote character. Scanning starts after it and runs to the next
    // matching byte or to the end of the operand.
    const std::uint8_t delimiter = operand[0];
    for (std::size_t i = 1; i < operand.size(); ++i) {
        const std::uint8_t c = operand[i];
        // A byte of 0x81 or above is taken as a Shift-JIS lead byte and copied together with the
        // following byte. This happens before the delimiter and backslash checks, so a trail byte
        // equal to either one stays text. A lead byte in the last position falls through to those
        // checks.
        if (c >= 0x81 && i + 1 < operand.size()) {
            out += static_cast<char>(c);
            out += static_cast<char>(operand[++i]);
            continue;
        }
        if (c == delimiter) break;
        // A backslash in the last position has nothing to escape, so it is copied like any other
        // byte.
        if (c == '\\' && i + 1 < operand.size()) {
            const std::uint8_t e = operand[++i];
            out += e == 'n' ? '\n' : e == 't' ? '\t' : static_cast<char>(e);
            continue;
        }
        out += static_cast<char>(c);
    }
    return out;
}

}  // namespace

// Each token is an operator byte, then a 16-bit little-endian operand length, then that many
// operand bytes. Value tokens push strings and operators pop them. For example, B(len 1, 02) B(len
// 1, 03) '*'(len 0) pushes "2" and "3", and the '*' then gives "(2 * 3)".
std::string decode_expression(std::span<const std::uint8_t> tokens, const SymbolFile& symbols) {
    std::vector<std::string> stack;
    std::vector<std::pair<std::size_t, std::string>> open;  // stack size at "V", variable name
    std::size_t i = 0;
    // Yields "?" on an empty stack, so an operator with too few operands still renders rather than
    // failing.
    const auto pop = [&stack]() {
        if (stack.empty()) return std::string("?");
        std::string s = std::move(stack.back());
        stack.pop_back();
        return s;
    };
    while (i + 3 <= tokens.size()) {
        const char op = static_cast<char>(tokens[i]);
        const std::size_t n = tokens[i + 1] | (tokens[i + 2] << 8);
        // An operand that runs past the end stops decoding with a marker. i has not been advanced
        // yet, so the check after the loop does not add a second marker.
        if (i + 3 + n > tokens.size()) {
            stack.push_back("<cut token>");
            break;
        }
        const std::span<const std::uint8_t> operand = tokens.subspan(i + 3, n);
        i += 3 + n;
        // Copies up to 8 operand bytes into a zeroed 64-bit value and sign-extends from the
        // operand's width. For a 1-byte 0xFF: sign is 0x80, low is 0xFF, and (0xFF ^ 0x80) - 0x80
        // wraps to -1. An empty operand gives 0.
        const auto signed_value = [&]() -> std::int64_t {
            std::int64_t v = 0;
            std::memcpy(&v, operand.data(), std::min<std::size_t>(n, 8));
            const int bits = static_cast<int>(std::min<std::size_t>(n, 8) * 8);
            if (bits > 0 && bits < 64) {
                // Sign-extend the low `bits` bits.
                const std::uint64_t sign = std::uint64_t{1} << (bits - 1);
                const std::uint64_t low = static_cast<std::uint64_t>(v) & ((sign << 1) - 1);
                v = static_cast<std::int64_t>((low ^ sign) - sign);
            }
            return v;
        };
        // Variable tokens carry the number in operand bytes 1 and 2; byte 0 is not read. An
        // operand shorter than 3 bytes gives -1, which variable_name shows as a bad variable
        // token.
        const auto var_number = [&]() { return n >= 3 ? operand[1] | (operand[2] << 8) : -1; };
        switch (op) {
        case 'B': case 'W': case 'I': case 'L':
            stack.push_back(std::to_string(signed_value()));
            break;
        case 'F': {
            double d = 0;
            // Only an 8-byte operand is read as a double; any other length shows as 0.0.
            if (n == 8) std::memcpy(&d, operand.data(), 8);
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.17g", d);
            std::string s = buf;
            // ".0" is added when the text has no point, no exponent and no 'n' (as in inf or nan),
            // so a value of 2 prints as 2.0.
            if (s.find_first_of(".en") == std::string::npos) s += ".0";
            stack.push_back(s);
            break;
        }
        case 'M': stack.push_back(quoted(utf8(literal_text(operand)))); break;
        case 'H': stack.push_back(variable_name(var_number(), symbols)); break;
        case 'v': stack.push_back(variable_name(var_number(), symbols) + "[]"); break;
        case 'V':
            // 'V' pushes nothing. It records the current stack height, so that ')' can collect
            // every value pushed since then as the subscripts.
            open.emplace_back(stack.size(), variable_name(var_number(), symbols));
            break;
        case ')': {
            if (open.empty()) { stack.push_back("<unmatched )>"); break; }
            auto [base, name] = open.back();
            open.pop_back();
            std::string subs;
            // For example, V at height 1, then 4 and 5 pushed, then ')' gives name[4, 5]. min
            // covers a recorded height above the current stack, which operators popping below it
            // can produce.
            for (std::size_t k = std::min(base, stack.size()); k < stack.size(); ++k) subs += (subs.empty() ? "" : ", ") + stack[k];
            stack.resize(std::min(base, stack.size()));
            stack.push_back(name + "[" + subs + "]");
            break;
        }
        case 'R': stack.push_back("-(" + pop() + ")"); break;
        case 's': stack.push_back("str(" + pop() + ")"); break;
        case 'i': stack.push_back("int(" + pop() + ")"); break;
        // ',' only separates subscripts; their values stay on the stack until ')' collects them.
        case ',': break;
        default: {
            const char* text = operator_text(op);
            if (text == nullptr) {
                char buf[32];
                std::snprintf(buf, sizeof buf, "<token 0x%02X>", static_cast<unsigned>(static_cast<std::uint8_t>(op)));
                stack.push_back(buf);
                break;
            }
            // The right operand was pushed last, so it is popped first.
            std::string right = pop(), left = pop();
            stack.push_back("(" + left + " " + text + " " + right + ")");
        }
        }
    }
    // One or two trailing bytes that cannot form a 3-byte token header get a marker of their own.
    if (i != tokens.size() && i + 3 > tokens.size()) stack.push_back("<cut token>");
    std::string out;
    // A well-formed stream leaves one result. Anything more is joined with " ; " so that nothing
    // is lost.
    for (const std::string& s : stack) out += (out.empty() ? "" : " ; ") + s;
    return out;
}

namespace {

// Descriptors for all commands share one array and are consumed in order, arg_count per command,
// so d carries on across commands. If one command's count is wrong, every later argument list
// shifts.
std::string dump_body(std::span<const std::uint8_t> data, const DumpContext& ctx, int script) {
    ScriptBody body;
    if (!read_script_body_file(data, body)) return "malformed script body\n";
    std::string out = "script body: " + std::to_string(body.commands.size()) + " commands";
    if (auto it = ctx.symbols.scripts.find(script); it != ctx.symbols.scripts.end()) out += " (" + it->second + ")";
    out += "\n";
    // Several labels can mark the same command, hence a multimap keyed by command index. Only
    // labels of this script are kept.
    std::multimap<std::uint32_t, std::string> labels_at;
    for (const LabelRecord& l : ctx.labels.labels) {
        if (l.script == script) labels_at.emplace(l.command, utf8(l.name));
    }
    const auto& table = command_table();
    std::size_t d = 0;
    std::uint32_t last_line = 0;
    for (std::size_t c = 0; c < body.commands.size(); ++c) {
        const auto [from, to] = labels_at.equal_range(static_cast<std::uint32_t>(c));
        for (auto it = from; it != to; ++it) out += "*" + it->second + "\n";
        const CommandRecord& rec = body.commands[c];
        const std::uint32_t line = body.lines[c];
        // A source line is printed only when the line number changes and falls within the loaded
        // source; 0 and numbers past the end are skipped.
        if (line != last_line && line >= 1 && line <= ctx.source_lines.size()) {
            out += "    ; " + std::to_string(line) + ": " + ctx.source_lines[line - 1] + "\n";
        }
        last_line = line;
        // An out-of-range opcode uses table entry 0 for parameter names and roles, but is printed
        // as "op" plus its number.
        const CommandDef& def = table[rec.opcode < opcode_count ? rec.opcode : 0];
        char head[48];
        std::snprintf(head, sizeof head, "%5zu  line %-5u ", c, line);
        out += head;
        out += rec.opcode < opcode_count && !def.name.empty() ? std::string(def.name)
                                                              : "op" + std::to_string(rec.opcode);
        // Stops when the descriptors run out, so a short array cuts the argument list instead of
        // reading past it.
        for (int a = 0; a < rec.arg_count && d < body.descriptors.size(); ++a, ++d) {
            const ArgDescriptor& desc = body.descriptors[d];
            const std::string name = desc.id < def.params.size() ? std::string(def.params[desc.id].name)
                                                                 : "arg" + std::to_string(desc.id);
            const ParamRole role = desc.id < def.params.size() ? def.params[desc.id].role : ParamRole::any;
            out += a == 0 ? " " : ", ";
            if (rec.opcode == opcode::message_end) {
                // For message_end, the descriptor's id, unused, type_code and op bytes are
                // rebuilt, low byte first, into one 32-bit message number. Its length field holds
                // a script number.
                const std::uint32_t word0 = desc.id | (desc.unused << 8) | (desc.type_code << 16) | (static_cast<std::uint32_t>(desc.op) << 24);
                out += "message " + std::to_string(word0) + " of script " + std::to_string(desc.length);
                continue;
            }
            if (role == ParamRole::target) {
                // A target parameter holds a number in its length field instead of an expression;
                // 0 shows as none.
                out += name + "->" + (desc.length == 0 ? std::string("none") : std::to_string(desc.length));
                continue;
            }
            static const char* const ops[] = {"=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^="};
            // op indexes the nine assignment spellings; any value of 9 or more shows as ?=.
            out += name + (desc.op < 9 ? ops[desc.op] : "?=");
            // The widening keeps offset plus length from wrapping before it is compared with the
            // region size.
            if (static_cast<std::uint64_t>(desc.offset) + desc.length > body.expressions.size()) {
                out += "<outside the expression region>";
                continue;
            }
            const auto expr = std::span<const std::uint8_t>(body.expressions).subspan(desc.offset, desc.length);
            // Byte parameters hold raw Shift-JIS text rather than a token stream, so they are
            // converted and quoted as they are.
            if (role == ParamRole::bytes) {
                out += quoted(utf8(std::string(expr.begin(), expr.end())));
            } else {
                out += decode_expression(expr, ctx.symbols);
                out += " :" + std::to_string(desc.type_code);
            }
        }
        out += "\n";
    }
    return out;
}

// Prints one line per label with its hash, script, command index and nesting depths. After that
// comes the bucket index, label_bucket_count entries at 16 per row.
std::string dump_labels(std::span<const std::uint8_t> data, const DumpContext& ctx) {
    LabelFile f;
    if (!read_label_file(data, f)) return "malformed label file\n";
    std::string out = "labels: " + std::to_string(f.labels.size()) + "\n";
    for (std::size_t i = 0; i < f.labels.size(); ++i) {
        const LabelRecord& l = f.labels[i];
        char buf[160];
        std::snprintf(buf, sizeof buf, "%4zu  hash %08X  script %u  command %u  blocks %u  loops %u  ", i, l.hash,
                      l.script, l.command, l.block_depth, l.loop_depth);
        out += buf + ("*" + utf8(l.name));
        if (auto it = ctx.symbols.scripts.find(l.script); it != ctx.symbols.scripts.end()) out += "  (" + it->second + ")";
        out += "\n";
    }
    out += "bucket index:";
    for (std::size_t b = 0; b < label_bucket_count; ++b) {
        if (b % 16 == 0) out += "\n ";
        out += " " + std::to_string(f.buckets[b]);
    }
    return out + "\n";
}

std::string dump_declarations(std::span<const std::uint8_t> data, const DumpContext& ctx) {
    std::vector<Declaration> decls;
    if (!read_declaration_file(data, decls)) return "malformed declaration file\n";
    std::string out = "declarations: " + std::to_string(decls.size()) + "\n";
    for (const Declaration& d : decls) {
        // Any type other than integer or real is listed as str.
        const char* type = d.type == VarType::integer ? "int" : d.type == VarType::real ? "real" : "str";
        out += (d.scope == scope_global ? "global " : "local(script " + std::to_string(d.script) + ") ");
        out += std::string(type) + " " + variable_name(d.number, ctx.symbols) + " #" + std::to_string(d.number);
        for (std::size_t k = 0; k < d.dims.size(); ++k) out += (k == 0 ? "[" : ", ") + std::to_string(d.dims[k]);
        if (!d.dims.empty()) out += "]";
        out += " = ";
        if (d.type == VarType::integer) out += std::to_string(d.int_value);
        else if (d.type == VarType::real) out += std::to_string(d.real_value);
        else out += decode_expression(d.string_expression, ctx.symbols);
        out += "\n";
    }
    return out;
}

// Lists each command's arguments as index=name/eval/check. The run-time error texts follow, by
// index, and then the input-code map at 16 entries per row.
std::string dump_commands(std::span<const std::uint8_t> data) {
    CommandDefinitionsFile f;
    if (!read_command_definitions_file(data, f)) return "malformed command definitions\n";
    std::string out = "commands: " + std::to_string(f.commands.size()) + "\n";
    for (std::size_t op = 0; op < f.commands.size(); ++op) {
        const CommandDefinition& c = f.commands[op];
        out += std::to_string(op) + " " + (c.name.empty() ? "(none)" : c.name) + ":";
        for (std::size_t a = 0; a < c.args.size(); ++a) {
            out += " " + std::to_string(a) + "=" + c.args[a].name + "/" + std::to_string(c.args[a].eval) + "/" +
                   std::to_string(c.args[a].check);
        }
        out += "\n";
    }
    out += "run-time error texts:\n";
    for (std::size_t k = 0; k < f.crt_error_texts.size(); ++k) out += "  " + std::to_string(k) + " " + f.crt_error_texts[k] + "\n";
    out += "input-code map:";
    for (std::size_t k = 0; k < f.input_code_map.size(); ++k) {
        if (k % 16 == 0) out += "\n ";
        out += " " + std::to_string(f.input_code_map[k]);
    }
    return out + "\n";
}

}  // namespace

std::string dump_file(const std::string& file_name, std::span<const std::uint8_t> data,
                      const DumpContext& ctx, int script_number) {
    std::string out = "== " + file_name + " (" + std::to_string(data.size()) + " bytes)\n";
    // The word at bytes 4 to 7 is shown as a version only when there are at least 8 bytes, and
    // never for the symbol text file.
    if (data.size() >= 8) {
        std::uint32_t version;
        std::memcpy(&version, data.data() + 4, 4);
        if (file_name != "nvsym.txt") out += "version " + std::to_string(version) + "\n";
    }
    if (file_name == "nvcfg.vbn") {
        ConfigFile c;
        if (!read_config_file(data, c)) return out + "malformed configuration\n";
        char buf[512];
        std::snprintf(buf, sizeof buf,
                      "screen %ux%u  show on first frame %u  background scripts %u  debug %u  sound %u  "
                      "resizable %u  frame %u\nimage order %u %u %u %u  sound order %u %u\n",
                      c.screen_width, c.screen_height, c.show_on_first_frame, c.background_script_mode,
                      c.debug_mode, c.sound_enabled, c.resizable, c.framed, c.image_search_order[0],
                      c.image_search_order[1], c.image_search_order[2], c.image_search_order[3],
                      c.sound_search_order[0], c.sound_search_order[1]);
        return out + buf + "title " + quoted(utf8(c.title)) + "\n";
    }
    if (file_name == "nve.vbn") {
        std::vector<ErrorText> texts;
        if (!read_error_text_file(data, texts)) return out + "malformed error texts\n";
        for (const ErrorText& t : texts) out += std::to_string(t.number) + " " + quoted(utf8(t.text)) + "\n";
        return out;
    }
    if (file_name == "nvc.vbn") return out + dump_commands(data);
    if (file_name == "nvt.vbn") {
        VariableCountFile f;
        if (!read_variable_count_file(data, f)) return out + "malformed variable count file\n";
        return out + "variable count " + std::to_string(f.variable_count) + "  second count " +
               std::to_string(f.second_count) + "\n";
    }
    if (file_name == "nvt_list.vbn") {
        std::vector<ScriptListEntry> list;
        if (!read_script_list_file(data, list)) return out + "malformed script list\n";
        for (const ScriptListEntry& e : list) out += std::to_string(e.number) + " " + utf8(e.name) + "\n";
        return out;
    }
    if (file_name == "nvv.vbn") return out + dump_declarations(data, ctx);
    if (file_name == "nvl.vbn") return out + dump_labels(data, ctx);
    // The symbol file is plain text and is printed as it is.
    if (file_name == "nvsym.txt") return out + std::string(data.begin(), data.end());
    // Any 12-character name starting with nvt that matched none of the fixed names above, such as
    // nvt00003.vbn, is taken as a script body. nvt_list.vbn also fits that pattern, but the check
    // further up claims it first.
    if (file_name.size() == 12 && file_name.rfind("nvt", 0) == 0) return out + dump_body(data, ctx, script_number);
    return out + "unknown file kind\n";
}

}  // namespace nv::nvdump
