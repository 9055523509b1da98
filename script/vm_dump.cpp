/*
 * Writes the script VM's part of a JSON state dump and gives variables their compiler names.
 * dump_script_state reads the symbol file once. It writes every declared user variable that has
 * storage: scalars as one value, arrays as their dimensions and a flat list of elements. It then
 * walks the thread tree depth first and writes one object per non-folder node, with its position,
 * waits and the live part of its loop and call stacks. Strings are converted from Shift-JIS to
 * UTF-8 before they are written.
 */
#include "script/vm_dump.h"

#include "devtools/json_writer.h"
#include "engine/engine.h"
#include "host/encoding.h"
#include "script/formats/symbol_file.h"
#include "script/vm_state.h"
#include "storage/data_file.h"

namespace nv {

namespace {

// The symbol file the compiler wrote beside the compiled files, when it is there.
SymbolFile read_symbols() {
    FileRequest request;
    // With report_errors false, a missing symbol file is not reported. Any result other than
    // read_ok gives an empty SymbolFile, so every lookup falls back to a numbered name.
    if (read_data_file(request, symbol_file_name, false, true) != read_ok) return {};
    return read_symbol_file(request.data);
}

// Writes element i of v in its type's form. A variable of any other type writes 0, so the value
// slot is never left empty. Callers keep i below the variable's element count.
void write_value(JsonWriter& json, const Variable& v, std::size_t i) {
    switch (v.type) {
    case VariableType::integer: json.value(static_cast<std::int64_t>(v.integers[i])); break;
    case VariableType::real: json.value(v.reals[i]); break;
    case VariableType::string: json.value(host::sjis_to_utf8(v.strings[i])); break;
    default: json.value(static_cast<std::int64_t>(0)); break;
    }
}

const char* type_name(VariableType t) {
    switch (t) {
    case VariableType::integer: return "int";
    case VariableType::real: return "real";
    case VariableType::string: return "str";
    default: return "none";
    }
}

// A node whose record is null writes only its path.
void write_thread(JsonWriter& json, const ScriptState& s, const TreeNode& node) {
    const ThreadContext* t = static_cast<const ThreadContext*>(node.record.get());
    json.begin_object();
    json.key("path").value(host::sjis_to_utf8(node_path(node)));
    if (t != nullptr) {
        // The script index is range-checked before it indexes script_names and scripts. A negative
        // or too large index writes an empty script name and no "line" key.
        const bool has_script = t->script >= 0 && static_cast<std::size_t>(t->script) < s.program.scripts.size();
        json.key("script").value(has_script ? host::sjis_to_utf8(s.program.script_names[static_cast<std::size_t>(t->script)]) : "");
        json.key("program_counter").value(t->program_counter);
        if (has_script) {
            const auto& lines = s.program.scripts[static_cast<std::size_t>(t->script)].lines;
            const auto pc = static_cast<std::size_t>(t->program_counter);
            // The source line of the command at the counter. A counter past the table, or a
            // negative one (cast to a huge size_t), writes 0.
            json.key("line").value(pc < lines.size() ? static_cast<std::int64_t>(lines[pc]) : std::int64_t{0});
        }
        json.key("order").value(static_cast<std::int64_t>(node.order_key));
        json.key("run_flags").begin_array().value(t->run_flags[0]).value(t->run_flags[1]).end_array();
        json.key("wait_frames").value(t->wait_frames);
        json.key("wait_until").value(static_cast<std::int64_t>(t->wait_until));
        json.key("message_wait").value(t->message_wait != 0);
        json.key("block_depth").value(t->block_depth);
        json.key("loop_depth").value(t->loop_depth);
        json.key("call_depth").value(t->call_depth);
        json.key("loops").begin_array();
        // Only the active levels are written: loop_depth 2 writes loops[0] and loops[1] and
        // ignores the rest of the array.
        for (int i = 0; i < t->loop_depth; ++i) {
            const LoopLevel& l = t->loops[static_cast<std::size_t>(i)];
            json.begin_object().key("counter").value(static_cast<std::int64_t>(l.counter)).key("limit").value(static_cast<std::int64_t>(l.limit)).end_object();
        }
        json.end_array();
        json.key("calls").begin_array();
        for (int i = 0; i < t->call_depth; ++i) {
            const CallLevel& c = t->calls[static_cast<std::size_t>(i)];
            json.begin_object().key("return_command").value(c.return_command).key("return_script").value(static_cast<int>(c.return_script)).key("line").value(c.source_line).end_object();
        }
        json.end_array();
    }
    json.end_object();
}

// Recurses into folders in sibling order. Folders add no object of their own, so the array holds
// threads only.
void collect_threads(JsonWriter& json, const ScriptState& s, const TreeNode& folder) {
    for (const TreeNode* c = folder.first_child; c != nullptr; c = c->next) {
        if (c->is_folder) {
            collect_threads(json, s, *c);
        } else {
            write_thread(json, s, *c);
        }
    }
}

}  // namespace

std::string variable_name(int number) {
    const SymbolFile symbols = read_symbols();
    const auto found = symbols.variables.find(number);
    // Falls back to "variable N", e.g. "variable 12", which differs from the "var12" key used by
    // the dump.
    return found != symbols.variables.end() ? found->second.name : "variable " + std::to_string(number);
}

void dump_script_state(JsonWriter& json, Engine& e) {
    const ScriptState& s = script_state(e);
    const SymbolFile symbols = read_symbols();
    json.key("variables").begin_object();
    // Slots below first_user_variable are never dumped.
    for (std::size_t n = first_user_variable; n < s.variables.slots.size(); ++n) {
        const Variable& v = s.variables.slots[n];
        if (!v.declared || !v.has_storage()) continue;
        const auto name = symbols.variables.find(static_cast<int>(n));
        // The key is the symbol name, else "var" and the slot number, e.g. "var12".
        json.key(name != symbols.variables.end() ? name->second.name : "var" + std::to_string(n));
        json.begin_object();
        json.key("number").value(static_cast<std::int64_t>(n));
        json.key("type").value(type_name(v.type));
        // No dimensions means a scalar: element 0 goes under "value" instead of an array.
        if (v.dimension_count == 0) {
            json.key("value");
            write_value(json, v, 0);
        } else {
            json.key("dimensions").begin_array();
            for (int d = 0; d < v.dimension_count; ++d) json.value(v.dimensions[static_cast<std::size_t>(d)]);
            json.end_array();
            json.key("values").begin_array();
            // All element_count values in storage order, whatever the number of dimensions.
            for (std::size_t i = 0; i < static_cast<std::size_t>(v.element_count); ++i) write_value(json, v, i);
            json.end_array();
        }
        json.end_object();
    }
    json.end_object();
    json.key("script_threads").begin_array();
    // The array is still opened and closed when no thread tree exists, so the dump holds an empty
    // list.
    if (e.trees.threads) collect_threads(json, s, *e.trees.threads);
    json.end_array();
}

}  // namespace nv
