/*
 * Loads the compiled program once at start-up and each script body lazily, on its first use.
 * load_compiled_program reads the error texts, the command definitions (which also fill the
 * handler table), the variable count, the script list, the declarations and the labels, then
 * places the SYSTEM thread at SYSTEM_START. load_script turns a body into per-command arrays and
 * one buffer holding the descriptors followed by the expressions. It then resolves constant label
 * operands in place, decodes every descriptor into a prepared argument with a compiled expression,
 * and picks a direct handler for each command.
 */
#include "script/program.h"

#include <algorithm>

#include "engine/engine.h"
#include "script/commands/commands.h"
#include "script/compiled_file.h"
#include "script/interpreter.h"
#include "script/vm_state.h"

namespace nv {

namespace {

// The two opcodes whose constant label operands resolve_labels rewrites in place.
constexpr int jump_opcode = 28;
constexpr int call_opcode = 29;

// A failed read returns -1 without a report here; a file that reads but does not parse is reported
// as damaged.
int load_error_texts(Engine& e) {
    std::vector<std::uint8_t> data;
    if (read_compiled_file(compiled_names::error_texts, true, data) != 0) return -1;
    std::vector<ErrorText> texts;
    if (!read_error_text_file(data, texts)) {
        report_damaged_compiled_file(compiled_names::error_texts);
        return -1;
    }
    e.errors.table.clear();
    for (ErrorText& t : texts) {
        // Texts past error_text_table_limit are dropped; the load still succeeds.
        if (e.errors.table.size() >= error_text_table_limit) break;
        e.errors.table.push_back({t.number, std::move(t.text)});
    }
    return 0;
}

// Commands are pushed in file order, so an opcode indexes p.commands directly, as
// prepare_arguments and command_name expect.
int load_commands(Engine& e, Program& p) {
    std::vector<std::uint8_t> data;
    if (read_compiled_file(compiled_names::commands, true, data) != 0) return -1;
    CommandDefinitionsFile file;
    if (!read_command_definitions_file(data, file)) {
        report_damaged_compiled_file(compiled_names::commands);
        return -1;
    }
    p.commands.clear();
    for (CommandDefinition& c : file.commands) {
        CommandInfo info;
        info.name = std::move(c.name);
        for (ArgumentDefinition& a : c.args) info.parameters.push_back({std::move(a.name), a.eval, a.check});
        p.commands.push_back(std::move(info));
    }
    p.crt_error_texts.assign(file.crt_error_texts.begin(), file.crt_error_texts.end());
    p.input_code_map = file.input_code_map;
    // Must run before any script body loads: load_script copies handler_table entries into each
    // command, and start_system_thread already loads the first script.
    install_handlers(e);
    return 0;
}

int load_variable_count(Engine& e) {
    std::vector<std::uint8_t> data;
    if (read_compiled_file(compiled_names::variable_count, true, data) != 0) return -1;
    VariableCount file;
    if (parse_variable_count(data, file) != 0) return -1;
    ScriptState& s = script_state(e);
    // count + 1 slots, so every number from 0 through count indexes a slot directly; all slots are
    // reset to a default Variable.
    s.variables.slots.assign(static_cast<std::size_t>(file.count) + 1, Variable{});
    variable_layout_changed();
    s.variables.second_count = file.second_count;
    return 0;
}

int load_script_list(Program& p) {
    std::vector<std::uint8_t> data;
    if (read_compiled_file(compiled_names::script_list, true, data) != 0) return -1;
    std::vector<ScriptListEntry> entries;
    if (!read_script_list_file(data, entries)) {
        report_damaged_compiled_file(compiled_names::script_list);
        return -1;
    }
    // The file holds exactly its count of entries. Script numbers are 16 bits wide everywhere
    // else (labels, declarations), so a larger count cannot be numbered.
    const auto count = static_cast<std::uint32_t>(entries.size());
    // At most 0xFFFF entries, so the highest script number is 0xFFFE.
    if (count > 0xFFFF) {
        report_error(901030, true, compiled_names::script_list);
        return -1;
    }
    // Numbers the file does not list keep an empty name; if a number appears twice, the later name
    // wins.
    p.script_names.assign(count, std::string());
    p.scripts = std::vector<ScriptRecord>(count);
    for (ScriptListEntry& entry : entries) {
        // Numbers index the vectors directly, so any number at or above the count fails the load
        // with the same report.
        if (entry.number >= count) {
            report_error(901030, true, compiled_names::script_list);
            return -1;
        }
        p.script_names[entry.number] = std::move(entry.name);
    }
    return 0;
}

// Positions the SYSTEM thread at SYSTEM_START.
int start_system_thread(Engine& e) {
    ScriptState& s = script_state(e);
    const int label = find_label(s.program, "SYSTEM_START");
    if (label < 0) {
        report_error(108180, true, "SYSTEM_START");
        return -1;
    }
    TreeNode* node = e.trees.threads ? find_node(*e.trees.threads, "/SYSTEM", NodeKind::leaf) : nullptr;
    ThreadContext* t = thread_context(node);
    if (t == nullptr) {
        report_error(101400, true, "", "SYSTEM");
        return -1;
    }
    const Label& l = s.program.labels[static_cast<std::size_t>(label)];
    // Checked before the values are narrowed to int8 for the thread.
    if (l.block_depth >= max_nesting || l.loop_depth >= max_nesting) {
        report_error(101600, true, s.program.command_name(30), s.program.command_name(30), max_nesting);
        return -1;
    }
    // Loads the label's script body, which resolves its labels and builds its handlers before the
    // thread runs.
    if (switch_script(e, *t, l.script) != 0) return -1;
    t->program_counter = static_cast<std::int32_t>(l.command);
    t->block_depth = static_cast<std::int8_t>(l.block_depth);
    t->loop_depth = static_cast<std::int8_t>(l.loop_depth);
    return 0;
}

// A call command's index within its script and the label found for it. load_script uses it to set
// the label of the prepared arguments, which prepare_arguments rebuilds after resolution.
struct ResolvedCall {
    std::uint32_t command;
    int label;
};

// Replaces constant label operands of jump and call with label indices, and lists the calls
// whose target was found (label 0 included, which the descriptor cannot tell from none).
void resolve_labels(Engine& e, ScriptRecord& script, std::vector<ResolvedCall>& resolved_calls) {
    ScriptState& s = script_state(e);
    // While set, integer_program_runs answers false, so these evaluations never take the inline
    // integer-program path.
    s.evaluator.load_time_mode = true;
    for (std::uint32_t c = 0; c < script.command_count; ++c) {
        const std::uint8_t opcode = script.opcodes[c];
        if (opcode != jump_opcode && opcode != call_opcode) continue;
        for (int n = 0; n < script.argument_counts[c]; ++n) {
            DescriptorView d = script.descriptor(c, n);
            // A jump's label is only its first argument.
            if (opcode == jump_opcode && n > 0) break;
            // Only call arguments with id 0 are label operands.
            if (opcode == call_opcode && d.id() != 0) continue;
            const auto expr = script.expression(d.offset(), d.length());
            // Cleared before any check, so a call label that fails any test below is left as 0.
            if (opcode == call_opcode) d.set_u16_at(2, 0);
            // The span is empty when the operand lies outside the expression area, so its size no
            // longer matches the descriptor's length.
            if (expr.size() != d.length()) continue;
            std::string name;
            std::size_t length = 0;
            // Call labels are always evaluated as type 3; jumps use the descriptor's own type
            // code.
            const int type = opcode == call_opcode ? 3 : d.type_code();
            if (evaluate_string(e, type, expr, name, length) != 0 || length == 0) continue;
            // Only the first `length` characters name the label.
            const int label = find_label(s.program, name.substr(0, length));
            if (label < 0) continue;
            if (opcode == jump_opcode) {
                // The label index is stored with 0x10000000 added: label 5 is stored as
                // 0x10000005.
                d.set_u32_at(4, static_cast<std::uint32_t>(label) + 0x10000000u);
            } else if (label <= 0xFFFF) {
                d.set_u16_at(2, static_cast<std::uint16_t>(label));
                resolved_calls.push_back({c, label});
            }
        }
    }
    s.evaluator.load_time_mode = false;
}

// Decodes every descriptor once, after label references were resolved in place.
void prepare_arguments(const Program& p, ScriptRecord& script) {
    // Rebuilt command by command, argument by argument, so first_argument[c] gives the index of
    // command c's first prepared argument.
    script.prepared.clear();
    for (std::uint32_t c = 0; c < script.command_count; ++c) {
        const std::uint8_t opcode = script.opcodes[c];
        const std::vector<ParameterInfo>* params =
            opcode < p.commands.size() ? &p.commands[opcode].parameters : nullptr;
        for (int n = 0; n < script.argument_counts[c]; ++n) {
            const DescriptorView d = script.descriptor(c, n);
            PreparedArgument a;
            a.id = d.id();
            a.type_code = d.type_code();
            a.op = d.op();
            a.length = d.length();
            a.offset = d.offset();
            if (params != nullptr && a.id < params->size()) {
                a.eval = (*params)[a.id].eval;
                a.check = (*params)[a.id].check;
            }
            a.expression = script.expression(a.offset, a.length);
            a.in_range = a.expression.size() == a.length;
            // One integer constant or one variable, evaluated with integer arithmetic.
            const auto& x = a.expression;
            const bool integer_mode = a.type_code == 1 || a.type_code == 3;
            // The tag byte x[0] is followed by a little-endian length in x[1..2] that must cover
            // the rest exactly. For example, {'W', 2, 0, lo, hi} has size 5 = 2 + 3. Arguments
            // whose eval is 1 never take a shortcut.
            if (a.in_range && a.eval != 1 && integer_mode && x.size() >= 4 &&
                static_cast<std::size_t>(x[1] | (x[2] << 8)) + 3 == x.size()) {
                const auto operand = x.subspan(3);
                std::uint64_t v = 0;
                // Up to 8 operand bytes, little-endian; the casts below keep the low 8, 16 or 32
                // bits, sign-extended. For 'B' with byte 0xFF the constant is -1.
                for (std::size_t i = 0; i < operand.size() && i < 8; ++i) v |= static_cast<std::uint64_t>(operand[i]) << (8 * i);
                switch (x[0]) {
                case 'B': a.shortcut = PreparedArgument::Shortcut::constant; a.constant = static_cast<std::int8_t>(v); break;
                case 'W': a.shortcut = PreparedArgument::Shortcut::constant; a.constant = static_cast<std::int16_t>(v); break;
                case 'I': a.shortcut = PreparedArgument::Shortcut::constant; a.constant = static_cast<std::int32_t>(v); break;
                case 'L':
                    // A shorter 'L' operand gets no shortcut and runs its compiled expression.
                    if (operand.size() >= 8) {
                        a.shortcut = PreparedArgument::Shortcut::constant;
                        a.constant = static_cast<std::int64_t>(v);
                    }
                    break;
                case 'H':
                    if (operand.size() >= 3) {
                        a.shortcut = PreparedArgument::Shortcut::integer_variable;
                        // The variable number comes from operand bytes 1 and 2; byte 0 is not read
                        // here.
                        a.variable = operand[1] | (operand[2] << 8);
                    }
                    break;
                default: break;
                }
            }
            script.prepared.push_back(a);
        }
    }
    // Sized once, before any element's address is taken, so the pointers stored in a.compiled hold
    // while the vector is not resized. Out-of-range arguments get no compiled expression.
    script.compiled = std::vector<CompiledExpression>(script.prepared.size());
    for (std::size_t k = 0; k < script.prepared.size(); ++k) {
        PreparedArgument& a = script.prepared[k];
        if (!a.in_range) continue;
        compile_expression(a.expression, script.compiled[k]);
        a.compiled = &script.compiled[k];
    }
}

}  // namespace

// An out-of-range opcode yields a reference to an empty static string, which outlives the call.
const std::string& Program::command_name(int opcode) const {
    static const std::string none;
    return opcode >= 0 && static_cast<std::size_t>(opcode) < commands.size() ? commands[static_cast<std::size_t>(opcode)].name
                                                                           : none;
}

std::span<const std::uint8_t> ScriptRecord::expression(std::uint32_t offset, std::uint32_t length) const {
    // Written as a subtraction so offset + length cannot wrap. With a size of 100, offset 90 and
    // length 20 fails (20 > 10) and returns an empty span, which callers detect as a size
    // mismatch.
    if (offset > expression_size || length > expression_size - offset) return {};
    return {file.data() + expression_start + offset, length};
}

int find_label(const Program& program, std::string_view name) { return find_label(program.label_file, name); }

// The loads run in order and stop at the first failure. Each file up to the declarations is
// required.
int load_compiled_program(Engine& e) {
    ScriptState& s = script_state(e);
    Program& p = s.program;
    if (load_error_texts(e) != 0 || load_commands(e, p) != 0 || load_variable_count(e) != 0 ||
        load_script_list(p) != 0) {
        return -1;
    }
    std::vector<std::uint8_t> data;
    if (read_compiled_file(compiled_names::variables, true, data) != 0) return -1;
    if (!read_declaration_file(data, p.declarations)) {
        report_damaged_compiled_file(compiled_names::variables);
        return -1;
    }
    // -1 selects the global declarations; each script's locals are created when its body loads.
    if (create_declared_variables(e, -1) != 0) return -1;

    // A missing label file is no error (the start then finds no SYSTEM_START); one that is
    // there but cannot be read or parsed is.
    data.clear();
    p.label_file = LabelFile{};
    const int labels_read = read_compiled_file(compiled_names::labels, false, data);
    const bool labels_parsed = labels_read == read_ok && read_label_file(data, p.label_file);
    if (labels_read != read_not_found && !labels_parsed) {
        // The file layer reports its own failures (all fatal) except a short read; that one and
        // a malformed file are reported here.
        if (!e.quit_request) report_damaged_compiled_file(compiled_names::labels);
        return -1;
    }
    if (p.label_file.labels.empty()) p.label_file.buckets.fill(0);
    p.label_file.buckets[0] = 0;
    // Set before start_system_thread, whose switch_script loads the first script body.
    p.loaded = true;
    return start_system_thread(e);
}

int load_script(Engine& e, int script_number) {
    ScriptState& s = script_state(e);
    Program& p = s.program;
    // An out-of-range number looks to the caller like a missing file; switch_script reports it as
    // such.
    if (script_number < 0 || static_cast<std::size_t>(script_number) >= p.scripts.size()) return read_not_found;
    ScriptRecord& script = p.scripts[static_cast<std::size_t>(script_number)];
    // A body is loaded once; later switches to the same script reuse it.
    if (script.loaded) return read_ok;

    std::vector<std::uint8_t> data;
    const int read = read_compiled_file(script_body_name(script_number), false, data);
    if (read != read_ok) return read;
    ScriptBody body;
    if (!read_script_body_file(data, body)) return read_damaged;

    script.command_count = static_cast<std::uint32_t>(body.commands.size());
    script.opcodes.clear();
    script.argument_counts.clear();
    script.first_descriptor.clear();
    script.first_argument.clear();
    script.entries.clear();
    std::uint32_t descriptor_offset = 0;
    for (const CommandRecord& c : body.commands) {
        script.opcodes.push_back(c.opcode);
        script.argument_counts.push_back(c.arg_count);
        script.first_descriptor.push_back(descriptor_offset);
        // The count of arguments before command c. Commands with 2 and then 3 arguments start at
        // 0, 2 and 5.
        script.first_argument.push_back(descriptor_offset / descriptor_bytes);
        descriptor_offset += static_cast<std::uint32_t>(c.arg_count * descriptor_bytes);
        // An opcode beyond the table gets default_handler, which reports 900050 when run.
        script.entries.push_back({c.opcode < p.handler_table.size() ? p.handler_table[c.opcode] : default_handler});
    }
    // One buffer: the descriptors, then the expressions.
    // Handlers read descriptors in place, and the loader resolves label references inside them.
    script.file = descriptor_region(body.descriptors);
    script.expression_start = script.file.size();
    script.expression_size = body.expressions.size();
    script.file.insert(script.file.end(), body.expressions.begin(), body.expressions.end());
    script.lines = std::move(body.lines);
    script.loaded = true;

    std::vector<ResolvedCall> resolved_calls;
    resolve_labels(e, script, resolved_calls);
    prepare_arguments(p, script);
    // Runs after prepare_arguments, which rebuilt prepared and dropped any earlier labels. Every
    // id-0 argument of a listed call receives the label.
    for (const ResolvedCall& call : resolved_calls) {
        PreparedArgument* arguments = script.prepared.data() + script.first_argument[call.command];
        for (int n = 0; n < script.argument_counts[call.command]; ++n) {
            if (arguments[n].id == 0) arguments[n].label = call.label;
        }
    }
    for (std::uint32_t c = 0; c < script.command_count; ++c) {
        CommandEntry& entry = script.entries[c];
        const std::span<const PreparedArgument> arguments(script.prepared_arguments(c), script.argument_counts[c]);
        const std::uint32_t line = c < script.lines.size() ? script.lines[c] : 0;
        // Where no direct handler is chosen (direct is null), run_command falls back to the
        // entry's handler() call.
        entry.direct = direct_handler(script.opcodes[c], arguments, line, s.variables.slots.size(), entry.operands);
    }
    create_declared_variables(e, script_number);
    return read_ok;
}

// Every declaration, of any scope, must have a variable slot, or the whole call fails with 900070.
// Only the matching ones are defined: globals for -1, otherwise the locals of that script.
int create_declared_variables(Engine& e, int script_number) {
    ScriptState& s = script_state(e);
    for (const Declaration& d : s.program.declarations) {
        Variable* v = s.variables.find(d.number);
        if (v == nullptr) {
            report_error(900070, true, compiled_names::variables);
            return -1;
        }
        const bool matches = script_number < 0 ? d.scope == scope_global
                                               : d.scope == scope_local && d.script == script_number;
        if (!matches) continue;
        v->type = static_cast<VariableType>(d.type);
        // Dimensions beyond max_variable_dimensions are dropped.
        v->dimension_count = static_cast<std::uint8_t>(std::min<std::size_t>(d.dims.size(), max_variable_dimensions));
        v->dimensions.fill(0);
        for (std::size_t k = 0; k < v->dimension_count; ++k) v->dimensions[k] = static_cast<std::int32_t>(d.dims[k]);
        v->declared = true;
        variable_layout_changed();
        if (d.number < first_user_variable) {
            // System variables have records but no storage: their elements are selectors.
            const std::int64_t count = checked_element_count(*v);
            if (count < 0) return -1;
            v->element_count = count;
            continue;
        }
        InitialValue initial;
        initial.integer = d.int_value;
        initial.real = d.real_value;
        if (v->type == VariableType::string && !d.string_expression.empty()) {
            std::size_t length = 0;
            if (evaluate_string(e, 3, d.string_expression, initial.text, length) != 0) return -1;
            // A string initial value is cut to string_buffer_size - 1 characters.
            initial.text.resize(std::min(length, string_buffer_size - 1));
        }
        if (define_variable(*v, v->type, initial) != 0) return -1;
    }
    return 0;
}

}  // namespace nv
