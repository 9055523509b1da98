/*
 * Lists the image and sound names a project's scripts give as lone string literals, by loading and
 * compiling the project in memory and walking each compiled script body. The symbol file among the
 * outputs supplies script names. In each body, command records and argument descriptors are walked
 * in step. Arguments matching a known command and parameter are recorded with their script and
 * line. A compile failure returns at once with the compiler's message and no assets.
 */
#include "tools/nvpack/script_references.h"

#include "script/command_table.h"
#include "script/compiled_file.h"
#include "script/expression.h"
#include "script/formats/script_files.h"
#include "script/formats/symbol_file.h"
#include "tools/nvcom/compiler.h"
#include "tools/nvcom/project.h"

namespace nv::nvpack {

namespace {

// The parameters that name a file the engine finds by the image or sound name probe.
struct FileParameter {
    int opcode;
    int id;
    NamedAsset::Kind kind;
};

// A command or parameter missing from the command table is skipped, so the list can hold fewer
// than three pairs.
std::vector<FileParameter> file_parameters() {
    std::vector<FileParameter> out;
    const auto add = [&out](const char* command, const char* param, NamedAsset::Kind kind) {
        const int opcode = find_command(command);
        if (opcode < 0) return;
        const int id = find_param(command_table()[static_cast<std::size_t>(opcode)], param);
        if (id >= 0) out.push_back({opcode, id, kind});
    };
    add("layer_create", "file", NamedAsset::Kind::image);
    add("layer_create", "mask_image", NamedAsset::Kind::image);
    add("sound_set", "file", NamedAsset::Kind::sound);
    return out;
}

// The text of an expression that is one string literal and nothing else; false for anything
// computed, which only the running game knows.
bool literal_only(std::span<const std::uint8_t> tokens, std::string& text) {
    // The expression must be an 'M' token whose two-byte little-endian length covers exactly the
    // rest: 'M', 5, 0 and five bytes make 8 and pass. Any further token makes it computed.
    if (tokens.size() < 3 || tokens[0] != 'M') return false;
    const std::size_t n = tokens[1] | tokens[2] << 8;
    if (3 + n != tokens.size()) return false;
    text = string_literal_text(tokens.subspan(3));
    return true;
}

}  // namespace

ScriptReferences find_script_references(const std::string& project_dir) {
    ScriptReferences refs;
    std::vector<nvcom::NamedFile> files;
    try {
        const nvcom::CompileInput input = nvcom::load_project(project_dir);
        refs.image_search_order = input.settings.config.image_search_order;
        refs.sound_search_order = input.settings.config.sound_search_order;
        files = nvcom::compile(input);
    } catch (const nvcom::CompileFailure& failure) {
        refs.compile_error = failure.error.format();
        return refs;
    }
    SymbolFile symbols;
    for (const nvcom::NamedFile& f : files) {
        if (f.name == symbol_file_name) symbols = read_symbol_file(f.data);
    }
    const std::vector<FileParameter> parameters = file_parameters();
    // Bodies are numbered from 0, and the first number with no compiled file ends the walk. A body
    // that fails to read is skipped.
    for (int script = 0;; ++script) {
        const std::string body_name = script_body_name(script);
        const nvcom::NamedFile* file = nullptr;
        for (const nvcom::NamedFile& f : files) {
            if (f.name == body_name) file = &f;
        }
        if (file == nullptr) break;
        ScriptBody body;
        if (!read_script_body_file(file->data, body)) continue;
        // Without a symbol entry, the body's file name stands for the script.
        const std::string script_name = symbols.scripts.count(script) ? symbols.scripts[script] : body_name;
        // d runs across all commands: each command takes its next arg_count descriptors in order.
        std::size_t d = 0;
        for (std::size_t c = 0; c < body.commands.size(); ++c) {
            const CommandRecord& rec = body.commands[c];
            for (int a = 0; a < rec.arg_count && d < body.descriptors.size(); ++a, ++d) {
                const ArgDescriptor& desc = body.descriptors[d];
                for (const FileParameter& p : parameters) {
                    if (p.opcode != rec.opcode || p.id != desc.id) continue;
                    // Widened so offset plus length cannot wrap before the bounds check.
                    if (static_cast<std::uint64_t>(desc.offset) + desc.length > body.expressions.size()) continue;
                    std::string text;
                    const auto tokens = std::span<const std::uint8_t>(body.expressions).subspan(desc.offset, desc.length);
                    if (literal_only(tokens, text) && !text.empty())
                        refs.assets.push_back({p.kind, text, script_name, static_cast<int>(body.lines[c])});
                }
            }
        }
    }
    return refs;
}

}  // namespace nv::nvpack
