// save_write stages records and writes them into a file, save_load reads one block back into a
// variable or a layer, save_cache_clear discards the staged records.
#include "save/save_commands.h"

#include "engine/engine.h"
#include "graphics/layer_tree.h"
#include "save/save_loading.h"
#include "save/save_names.h"
#include "save/save_staging.h"
#include "save/save_writing.h"
#include "script/vm_state.h"

namespace nv {

namespace {

namespace op {
constexpr int save_load = 40, save_write = 69, save_cache_clear = 70;
}

// Parameter ids shared by both commands.
namespace p {
constexpr int file = 0, block = 1, variable = 2, layer = 3;
}

// The declared name of a command's parameter, for error messages; an unknown opcode or id gives an
// empty string, kept static because the result is returned by reference.
const std::string& parameter_name(const Program& program, int opcode, int id) {
    static const std::string none;
    if (opcode < 0 || static_cast<std::size_t>(opcode) >= program.commands.size()) return none;
    const auto& parameters = program.commands[static_cast<std::size_t>(opcode)].parameters;
    return static_cast<std::size_t>(id) < parameters.size() ? parameters[static_cast<std::size_t>(id)].name : none;
}

// The file name of parameter 0 by the save name rules; reports 102160 or 102150 (fatal).
bool file_leaf(Engine& e, int opcode, std::string& leaf) {
    const std::string& given = script_state(e).args.text(p::file);
    // A name that is too long is reported with the command name and the given text, and one with a
    // folder part without them; both are fatal.
    switch (save::file_name(given, leaf)) {
    case save::NameResult::too_long:
        report_error_at(102160, true, script_state(e).program.command_name(opcode), given);
        return false;
    case save::NameResult::has_folder: report_error_at_plain(102150, true); return false;
    case save::NameResult::ok: break;
    }
    return true;
}

// save::folder_text followed by the leaf; the save code gets both the leaf and this name.
std::string data_name(const std::string& leaf) { return std::string(save::folder_text) + leaf; }

// Stages the layer of parameter 3, or else the variable of parameter 2, into slot `block`.
int stage(Engine& e, int block) {
    ScriptState& s = script_state(e);
    Arguments& a = s.args;
    const std::string& command = s.program.command_name(op::save_write);
    // A slot that already holds a staged record is refused with 102170, naming the block parameter
    // and its value.
    if (save::slot_in_use(e, block)) {
        report_error_at(102170, true, command, parameter_name(s.program, op::save_write, p::block),
                        static_cast<std::int64_t>(block));
        return -1;
    }
    // When both are given, the layer wins and the variable is ignored; with neither, nothing is
    // staged and the result is 0.
    if (a.present(p::layer)) {
        std::string path;
        const PathStatus status = normalise_layer_path(e, a.text(p::layer), path);
        if (status == PathStatus::error) return -1;
        // A path the normaliser marks as a folder is looked up as a folder layer, and any other as
        // an image.
        const TreeNode* node = find_layer(e, path, status == PathStatus::folder ? LayerKind::folder : LayerKind::image);
        if (node == nullptr || layer_of(*node) == nullptr) {
            // A missing layer is reported only while no quit is pending, but it fails either way.
            if (!e.quit_request) report_error_at(101250, true, command, a.text(p::layer));
            return -1;
        }
        return save::stage_layer(e, block, *layer_of(*node));
    }
    if (!a.present(p::variable)) return 0;
    const ArgumentSlot& v = a.slot(p::variable);
    return save::stage_variable(e, block, v.variable, v.element, v.whole);
}

int save_write() {
    Engine& e = current_engine();
    ScriptState& s = script_state(e);
    if (evaluate_arguments(e, op::save_write) != 0) return -1;
    Arguments& a = s.args;
    // Staging comes before writing, so one call can stage a block and write the file with it;
    // without a file argument the staged records stay for a later save_write or save_cache_clear.
    if (a.present(p::block) && stage(e, static_cast<int>(a.value(p::block))) != 0) return -1;
    if (!a.present(p::file)) return 0;
    std::string leaf;
    if (!file_leaf(e, op::save_write, leaf)) return -1;
    return save::write_staged(e, leaf, data_name(leaf), s.program.command_name(op::save_write));
}

int save_load() {
    Engine& e = current_engine();
    ScriptState& s = script_state(e);
    if (evaluate_arguments(e, op::save_load) != 0) return -1;
    Arguments& a = s.args;
    // Without both a file and a block, the command does nothing and succeeds.
    if (!a.present(p::file) || !a.present(p::block)) return 0;
    std::string leaf;
    if (!file_leaf(e, op::save_load, leaf)) return -1;
    const std::string& command = s.program.command_name(op::save_load);
    const save::LoadNames names{command, parameter_name(s.program, op::save_load, p::file),
                                parameter_name(s.program, op::save_load, p::block)};
    save::LoadedBlock block;
    // The block is read before the destination is looked at, so a bad file fails even when neither
    // a layer nor a variable is given.
    if (save::read_block(e, leaf, data_name(leaf), static_cast<int>(a.value(p::block)), names, block) != 0) return -1;
    // As when staging, a layer takes precedence over a variable.
    if (a.present(p::layer)) {
        std::string path;
        if (normalise_layer_path(e, a.text(p::layer), path) == PathStatus::error) return -1;
        return save::load_layer(e, block, path);
    }
    if (!a.present(p::variable)) return 0;
    const ArgumentSlot& v = a.slot(p::variable);
    return save::load_variable(e, block, v.variable, v.element, v.whole, command);
}

int save_cache_clear() {
    Engine& e = current_engine();
    if (evaluate_arguments(e, op::save_cache_clear) != 0) return -1;
    save::discard_staged(e);
    return 0;
}

}  // namespace

void install_save_handlers(HandlerTable& table) {
    // Each handler sits under its opcode, the same constant it uses to evaluate its arguments and
    // to name itself in errors.
    table[op::save_load] = save_load;
    table[op::save_write] = save_write;
    table[op::save_cache_clear] = save_cache_clear;
}

}  // namespace nv
