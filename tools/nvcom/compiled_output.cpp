// The compiled files written from what the compiler collected.
#include "tools/nvcom/compiler_state.h"

namespace nv::nvcom::detail {

// Builds every compiled file in a fixed order (configuration, error texts, command definitions,
// variable count, script list, declarations, labels, one body per script), then the symbol file,
// all from what run collected.
std::vector<NamedFile> Compiler::output() {
    std::vector<NamedFile> files;
    const auto put = [&](std::string_view name, std::vector<std::uint8_t> data) {
        files.push_back({std::string(name), std::move(data)});
    };

    ConfigFile config = in_.settings.config;
    put(compiled_names::configuration, write_config_file(config));

    std::vector<ErrorText> texts;
    for (ErrorTextEntry& d : default_error_table()) {
        // A project may reword every text but the engine's fixed ones.
        const auto it = in_.settings.error_texts.find(d.number);
        if (it != in_.settings.error_texts.end() && !fixed_error_text(d.number)) d.text = host::utf8_to_sjis(it->second);
        texts.push_back({d.number, std::move(d.text)});
    }
    // Project texts whose numbers are not in the default table are appended only while the table
    // has fewer than error_text_entries_used entries; any beyond that are left out.
    for (const auto& [number, text] : in_.settings.error_texts) {
        const bool known = std::any_of(texts.begin(), texts.end(), [n = number](const ErrorText& e) { return e.number == n; });
        if (!known && texts.size() < error_text_entries_used) texts.push_back({number, host::utf8_to_sjis(text)});
    }
    put(compiled_names::error_texts, write_error_text_file(texts));

    CommandDefinitionsFile defs;
    for (const CommandDef& c : command_table()) {
        CommandDefinition d;
        d.name = std::string(c.name);
        for (const ParamDef& p : c.params) d.args.push_back({std::string(p.name), static_cast<std::uint8_t>(p.eval()), p.check});
        defs.commands.push_back(std::move(d));
    }
    for (std::size_t k = 0; k < crt_error_text_count; ++k) defs.crt_error_texts[k] = std::string(crt_error_texts()[k]);
    for (std::size_t k = 0; k < input_code_map_size; ++k) {
        const std::uint16_t code = input_code_map()[k].code;
        // Input codes above 255 are stored as 255, so each one fits the byte-sized map.
        defs.input_code_map[k] = static_cast<std::uint8_t>(code > 255 ? 255 : code);
    }
    put(compiled_names::commands, write_command_definitions_file(defs));

    VariableCountFile count;
    // The count is the highest variable number in use, but never below system_variable_limit - 1;
    // for example, next_variable_ 1200 with a limit of 1000 gives max(1199, 999) = 1199.
    count.variable_count = static_cast<std::uint32_t>(std::max(next_variable_ - 1, system_variable_limit - 1));
    count.second_count = static_cast<std::uint32_t>(project_variables_);
    put(compiled_names::variable_count, write_variable_count_file(count));

    std::vector<ScriptListEntry> list;
    for (const Script& s : scripts_) {
        std::string name = host::utf8_to_sjis(s.name);
        // Script names are written in Shift-JIS, with backslash separators.
        std::replace(name.begin(), name.end(), '/', '\\');
        list.push_back({static_cast<std::uint32_t>(s.number), name});
    }
    put(compiled_names::script_list, write_script_list_file(list));

    std::vector<Declaration> decls;
    // System variables are declared first, as globals: arrays get one dimension of selector_size,
    // and strings get an empty text initialiser. The project's declarations follow them.
    for (const SystemVariable& sv : system_variables()) {
        Declaration d;
        d.scope = scope_global;
        d.number = static_cast<std::uint16_t>(sv.number);
        d.type = sv.type;
        if (sv.selector_size != 0) d.dims = {sv.selector_size};
        if (sv.type == VarType::string) emit_text("", d.string_expression);
        decls.push_back(std::move(d));
    }
    decls.insert(decls.end(), declarations_.begin(), declarations_.end());
    put(compiled_names::variables, write_declaration_file(decls));

    put(compiled_names::labels, write_label_file(make_label_file(labels_)));

    for (std::size_t n = 0; n < bodies_.size(); ++n) {
        put(script_body_name(static_cast<int>(n)), write_script_body_file(bodies_[n]));
    }

    SymbolFile symbols;
    for (const Script& s : scripts_) symbols.scripts[s.number] = s.name;
    // System variables are left out of the symbol file, and label names are converted back from
    // Shift-JIS to UTF-8.
    for (const VarInfo& v : vars_) {
        if (!v.system) symbols.variables[v.number] = {v.name, type_name(v.type), v.script};
    }
    for (const LabelRecord& l : labels_) symbols.labels.push_back({host::sjis_to_utf8(l.name), l.script, l.command});
    put(symbol_file_name, write_symbol_file(symbols));
    return files;
}

}  // namespace nv::nvcom::detail
