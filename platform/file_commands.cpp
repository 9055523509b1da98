// file_ops (opcode 15): memory file groups, layer images written to files, folders, copies,
// save file deletion and program starts, in that order. file_find (opcode 16): existence,
// size and registered program of a folder, file, image or sound.
#include "platform/file_commands.h"

#include <optional>

#include "engine/engine.h"
#include "platform/file_operations.h"
#include "platform/file_queries.h"
#include "platform/layer_image_file.h"
#include "platform/memory_file_groups.h"
#include "script/vm_state.h"
#include "storage/names.h"

namespace nv {

namespace {

namespace op {
// The opcodes under which install_file_command_handlers registers the two handlers.
constexpr int file_ops = 15, file_find = 16;
}

namespace ops {
constexpr int file = 0, dest_file = 1, folder = 2, make_folder = 3, copy = 4, remove = 5, run = 6;
constexpr int run_wait = 7, arguments = 8, quality = 9, layer = 10, bmp = 11, png = 12, jpeg = 13;
constexpr int image_group = 14, sound_group = 15;
}  // namespace ops

namespace find {
constexpr int folder = 0, image = 2, sound = 3, exists = 4, size = 5, program = 6, dest = 7;
}

// PNG is the default. A bmp value other than 1 also gives PNG. jpeg is checked last, so bmp=1 with
// jpeg=1 gives JPEG.
ImageFileFormat chosen_format(Arguments& a) {
    ImageFileFormat format = ImageFileFormat::png;
    if (a.present(ops::bmp)) format = a.value(ops::bmp) == 1 ? ImageFileFormat::bmp : ImageFileFormat::png;
    if (a.present(ops::png) && a.value(ops::png) == 1) format = ImageFileFormat::png;
    if (a.present(ops::jpeg) && a.value(ops::jpeg) == 1) format = ImageFileFormat::jpeg;
    return format;
}

int file_ops() {
    Engine& e = current_engine();
    ScriptState& s = script_state(e);
    // When argument evaluation fails, -1 is returned and no step runs.
    if (evaluate_arguments(e, op::file_ops) != 0) return -1;
    Arguments& a = s.args;
    const auto text = [&](int id) { return a.present(id) ? a.text(id) : std::string(); };
    // A missing name becomes an empty string before folding.
    const std::string file = folded_name(text(ops::file));
    const std::string dest_file = folded_name(text(ops::dest_file));
    const std::string folder = a.present(ops::folder) ? folder_name(a.text(ops::folder)) : std::string();
    const ImageFileFormat format = chosen_format(a);

    const std::pair<int, ProbeKind> groups[] = {{ops::image_group, ProbeKind::image}, {ops::sound_group, ProbeKind::sound}};
    for (const auto& [id, kind] : groups) {
        // Group values are counted from 1, and 0 means none: the value 3 registers group 2. Values
        // out of range are ignored without an error.
        if (!a.present(id) || a.value(id) == 0) continue;
        const std::int64_t group = a.value(id) - 1;
        if (group >= 0 && group < memory_file_groups) register_memory_file(e, static_cast<int>(group), file, kind);
    }
    if (a.present(ops::layer)) {
        // With no quality argument, nullopt is passed on to write_layer_image.
        const std::optional<std::int64_t> setting =
            a.present(ops::quality) ? std::optional(a.value(ops::quality)) : std::nullopt;
        // Gets the unfolded file text. A failure here returns before any folder, copy, delete or
        // program step.
        if (write_layer_image(e, a.text(ops::layer), text(ops::file), format, setting,
                              s.program.command_name(op::file_ops)) != 0)
            return -1;
    }
    if (a.present(ops::make_folder) && a.present(ops::folder)) make_folder_levels(e, folder);
    if (a.present(ops::copy) && a.present(ops::file) && a.present(ops::dest_file)) copy_file(e, file, dest_file);
    if (a.present(ops::remove)) {
        if (a.present(ops::file)) delete_save_file(e, file);
        if (a.present(ops::folder)) remove_empty_folder(e, folder);
    }
    const bool run = a.present(ops::run), run_wait = a.present(ops::run_wait);
    // The last argument is true only when run is absent, so giving both run and run_wait does not
    // wait.
    if ((run || run_wait) && !file.empty()) start_program_or_document(e, file, text(ops::arguments), !run);
    return 0;
}

int file_find() {
    Engine& e = current_engine();
    ScriptState& s = script_state(e);
    if (evaluate_arguments(e, op::file_find) != 0) return -1;
    Arguments& a = s.args;
    int name_id = -1;
    // Checks ids 3 down to 0 and takes the highest one present. That id is then cast directly to
    // FileKind.
    for (int id = find::sound; id >= find::folder; --id) {
        if (a.present(id)) {
            name_id = id;
            break;
        }
    }
    // With no name or no destination there is nothing to do, and the call still succeeds.
    if (name_id < 0 || !a.present(find::dest)) return 0;
    const auto kind = static_cast<FileKind>(name_id);
    const std::string name = folded_name(a.text(name_id));
    const ArgumentSlot& dest = a.slot(find::dest);
    int stored = 0;
    // exists takes precedence over size, and size over program. With none of the three present,
    // nothing is stored and 0 is returned.
    if (a.present(find::exists)) {
        stored = store_integer(e, dest, file_exists(e, kind, name) ? 1 : 0);
    } else if (a.present(find::size)) {
        stored = store_integer(e, dest, static_cast<std::int64_t>(file_size(e, kind, name)));
    } else if (a.present(find::program)) {
        stored = store_text_or_zero(e, dest, registered_program_for(e, kind, name));
    }
    // Only -2 from a store is treated as a failure of the command.
    return stored == -2 ? -1 : 0;
}

}  // namespace

void install_file_command_handlers(HandlerTable& table) {
    table[op::file_ops] = file_ops;
    table[op::file_find] = file_find;
}

}  // namespace nv
