// The script's sound commands: sound_set (opcode 72), sound_delete (73) and sound_query (74).
//
// They never touch the sound device: they change sound records under the engine lock and queue
// commands for the sound thread, waiting for those whose result the script relies on.
#include "audio/sound_commands.h"

#include <mutex>
#include <optional>
#include <variant>

#include "audio/sound_record.h"
#include "engine/engine.h"
#include "engine/error_report.h"
#include "graphics/image_loader.h"
#include "host/encoding.h"
#include "script/arguments.h"
#include "script/commands/commands.h"
#include "script/vm_state.h"

namespace nv {

namespace {

namespace op {
constexpr int sound_set = 72, sound_delete = 73, sound_query = 74;
}

// sound_set parameter ids.
namespace set {
constexpr int path = 0, enable = 1, file = 2, play = 3, pause = 4, fade = 5, start = 6, loop_start = 7;
constexpr int end = 8, loops = 9, volume = 10, pan = 11, frequency = 12;
}  // namespace set

// Parameter id of the variable that sound_query stores into.
constexpr int query_destination = 22;

// What find_sound gives: the normalised path, whether it names a folder, and its node, null when
// no object exists there yet.
struct SoundPath {
    std::string path;
    bool folder = false;
    TreeNode* node = nullptr;
};

// Normalises the path of parameter 0 against the sound base folder and finds its node. False
// after a report (a space in the path, a missing folder on the way).
bool find_sound(Engine& e, SoundPath& out) {
    const PathStatus status = normalise_path(script_state(e).args.text(0), e.sound.base_folder, false, out.path);
    if (status == PathStatus::error) return false;
    out.folder = status == PathStatus::folder;
    // The script side is the only one that changes the tree, so it may read it unlocked.
    out.node = find_node(*e.trees.sounds, out.path, out.folder ? NodeKind::folder : NodeKind::leaf);
    // A missing node still counts as success unless the engine's quit request is set, so callers
    // must handle a null node.
    return out.node != nullptr || !e.quit_request;
}

// Narrows the argument's value to 32 bits by plain conversion.
std::int32_t int32_argument(Arguments& a, int id) { return static_cast<std::int32_t>(a.value(id)); }

void push(Engine& e, TreeNode* node, SoundCode code, std::int32_t value) { push_sound_command(e, node, code, value); }

// Queues the command and blocks until the sound thread has handled it; the file name goes with
// load commands.
void push_and_wait(Engine& e, TreeNode* node, SoundCode code, std::int32_t value, const std::string& file = {}) {
    wait_for_sound_command(e, push_sound_command(e, node, code, value, file));
}

// Parameter 2: unloads what the object holds and loads the file. 1 when the file was not
// found (the command ends without error), 0 when loaded, -1 after a report.
int load_file(Engine& e, TreeNode& node) {
    SoundRecord& r = *sound_record(&node);
    bool loaded = false;
    {
        std::lock_guard<std::mutex> guard(e.engine_lock);
        // The state is read under the lock because records are shared with the sound thread.
        loaded = r.state != SoundState::unloaded;
    }
    // An object that already holds a sound is unloaded first, and the script waits for that, so
    // the new load never meets the old file.
    if (loaded) {
        push(e, &node, SoundCode::unload, 0);
        wait_until_unloaded(e, node);
    }
    const std::string& name = script_state(e).args.text(set::file);
    FileRequest request;
    std::string resolved;
    // Negative after a report, positive when no file matches, zero with resolved set to the file
    // found.
    const int found = probe_name(request, resolved, name, ProbeKind::sound);
    if (found < 0) return -1;
    if (found > 0) {
        report_warning_at("sound \"" + host::sjis_to_utf8(name) + "\" not found; nothing was loaded");
        return 1;
    }
    // A type found by the request wins; otherwise the ending of the resolved name decides.
    const FileType type = request.file_type != FileType::unknown ? request.file_type : type_from_ending(resolved);
    if (type != FileType::wav && type != FileType::ogg) {
        report_error_at(100030, true, script_state(e).program.command_name(op::sound_set), name);
        return -1;
    }
    {
        std::lock_guard<std::mutex> guard(e.engine_lock);
        // The format is stored before the load is queued, so the sound thread opens the file by
        // it.
        r.format = type == FileType::wav ? SoundFormat::wav : SoundFormat::ogg;
    }
    push_and_wait(e, &node, SoundCode::load, 0, resolved);
    return 0;
}

int sound_set() {
    Engine& e = current_engine();
    ScriptState& s = script_state(e);
    if (evaluate_arguments(e, op::sound_set) != 0) return -1;
    // With sound off in the config the arguments are still evaluated, but nothing changes.
    if (!e.config.sound_enabled) return 0;
    Arguments& a = s.args;
    if (!a.present(set::path)) return 0;
    SoundPath target;
    if (!find_sound(e, target)) return -1;
    // A folder cannot hold a file, so naming one together with a file is an error.
    if (target.folder && a.present(set::file)) {
        report_error_at(101292, true, s.program.command_name(op::sound_set));
        return -1;
    }
    if (target.node == nullptr) {
        // A missing leaf is created only when a file is given; a missing folder is always created.
        if (!target.folder && !a.present(set::file)) return 0;
        std::lock_guard<std::mutex> guard(e.engine_lock);
        // The tree is changed under the lock, unlike the unlocked reads on this side.
        target.node = create_node(*e.trees.sounds, target.path, 1, target.folder);
        if (target.node == nullptr) return -1;
        attach_sound_record(*target.node);
    }
    TreeNode* node = target.node;
    // A node without a sound record ends the command quietly.
    if (sound_record(node) == nullptr) return 0;
    SoundRecord& r = *sound_record(node);

    if (a.present(set::file)) {
        const int loaded = load_file(e, *node);
        // A file that was not found ends the command without error, and none of the later
        // parameters are applied.
        if (loaded != 0) return loaded < 0 ? -1 : 0;
    }
    if (a.present(set::enable)) {
        std::int32_t volume = 0;
        {
            std::lock_guard<std::mutex> guard(e.engine_lock);
            r.enable_flag = static_cast<std::uint8_t>(a.value(set::enable));
            volume = r.volume;
        }
        // Setting the enable flag resends the stored volume at once.
        push(e, node, SoundCode::volume_now, volume);
    }
    // Positions and loop settings are queued ahead of play in this order, so the sound thread has
    // them before playback starts.
    if (a.present(set::start)) push(e, node, SoundCode::start_position, int32_argument(a, set::start));
    if (a.present(set::loop_start)) push(e, node, SoundCode::loop_start, int32_argument(a, set::loop_start));
    if (a.present(set::end)) push(e, node, SoundCode::end_position, int32_argument(a, set::end));
    if (a.present(set::loops)) {
        {
            std::lock_guard<std::mutex> guard(e.engine_lock);
            // The count is stored in the record, where sound_query reads it, and also sent to the
            // sound thread.
            r.stop_after_count = int32_argument(a, set::loops);
        }
        push(e, node, SoundCode::loop_count, int32_argument(a, set::loops));
    }
    if (a.present(set::pan)) push(e, node, SoundCode::pan, int32_argument(a, set::pan));
    if (a.present(set::frequency)) push(e, node, SoundCode::frequency, int32_argument(a, set::frequency));
    if (a.present(set::volume)) {
        // With play present the volume becomes the fade's target; without it the volume changes at
        // once.
        const SoundCode code = a.present(set::play) ? SoundCode::target_volume : SoundCode::volume_now;
        push(e, node, code, int32_argument(a, set::volume));
    }
    if (a.present(set::play)) {
        const std::int32_t fade = a.present(set::fade) ? int32_argument(a, set::fade) : 0;
        // Only 1 plays, waiting until the thread has handled it; any other value fades out over
        // the fade time without waiting.
        if (a.value(set::play) == 1) {
            push_and_wait(e, node, SoundCode::play, fade);
        } else {
            push(e, node, SoundCode::fade_out, fade);
        }
    }
    // Any pause value other than 1 is sent as 0.
    if (a.present(set::pause)) push_and_wait(e, node, SoundCode::pause, a.value(set::pause) == 1 ? 1 : 0);
    return 0;
}

// Unloads and removes one object, then its children first when it is a folder.
void delete_sound_object(Engine& e, TreeNode& node) {
    while (node.first_child != nullptr) delete_sound_object(e, *node.first_child);
    // By then the loop has deleted every child, each one leaving the first_child list, so children
    // go before their parent.
    push(e, &node, SoundCode::unload, 0);
    wait_until_unloaded(e, node);
    // The lock is taken only to remove the node, after the wait, so the sound thread can finish
    // the unload while this side waits.
    std::lock_guard<std::mutex> guard(e.engine_lock);
    delete_sound_node(e, node);
}

int sound_delete() {
    Engine& e = current_engine();
    if (evaluate_arguments(e, op::sound_delete) != 0) return -1;
    // Without a path there is nothing to delete.
    if (!script_state(e).args.present(0)) return 0;
    SoundPath target;
    if (!find_sound(e, target)) return -1;
    // A path with no object is not an error.
    if (target.node != nullptr) delete_sound_object(e, *target.node);
    return 0;
}

using QueryValue = std::variant<std::int64_t, std::string>;

// The value sound_query stores: the first present of parameters 1..7, else the last present of
// the others in their order (each is stored in turn). Nothing when no selector is present.
std::vector<QueryValue> query_values(Arguments& a, const SoundRecord& r) {
    // Fading in, playing and fading out all count as sounding.
    const auto sounding = r.state == SoundState::fading || r.state == SoundState::playing ||
                          r.state == SoundState::fading_out;
    // Indexed by selector id less 1; the lowest selector present decides alone.
    const std::int64_t first[] = {r.format != SoundFormat::none ? 1 : 0, r.enable_flag, sounding ? 1 : 0,
                                  r.pause_flag, r.volume, r.pan, r.frequency};
    for (int id = 1; id <= 7; ++id) {
        if (a.present(id)) return {first[id - 1]};
    }
    const std::int64_t position =
        r.format != SoundFormat::none && r.bytes_per_second != 0 ? 1000 * r.play_position / r.bytes_per_second : 0;
    // The order of storing, with 9 ahead of 8; each present id adds its value.
    const std::pair<int, QueryValue> in_turn[] = {
        {9, static_cast<std::int64_t>(r.format)},
        {8, r.file_name},
        {10, r.start_position},
        {11, r.loop_start},
        {12, r.end_position},
        {13, r.stop_after_count},
        {14, r.passes},
        {15, position},
        {16, r.total_length},
        {17, r.wave_format.channels},
        {18, r.wave_format.bits},
        {19, r.wave_format.sample_rate},
        {20, r.wave_format.bytes_per_second},
        {21, r.bytes_per_second},
    };
    std::vector<QueryValue> values;
    for (const auto& [id, value] : in_turn) {
        if (a.present(id)) values.push_back(value);
    }
    return values;
}

int sound_query() {
    Engine& e = current_engine();
    ScriptState& s = script_state(e);
    if (evaluate_arguments(e, op::sound_query) != 0) return -1;
    Arguments& a = s.args;
    // Without a destination nothing is stored, so the path is not even looked up.
    if (!a.present(query_destination)) return 0;
    const ArgumentSlot& dest = a.slot(query_destination);
    SoundPath target;
    // With no path the node stays null and the default value is stored.
    if (a.present(0) && !find_sound(e, target)) return -1;
    std::vector<QueryValue> values;
    if (const SoundRecord* r = sound_record(target.node)) {
        // Record fields are read under the lock, since they are shared with the sound thread.
        std::lock_guard<std::mutex> guard(e.engine_lock);
        values = query_values(a, *r);
    } else {
        const Variable* v = s.variables.find(dest.variable);
        // Without a record a string destination gets an empty string and any other gets 0.
        values.push_back(v != nullptr && v->type == VariableType::string ? QueryValue(std::string()) : QueryValue(std::int64_t{0}));
    }
    for (const QueryValue& value : values) {
        const int r = std::holds_alternative<std::string>(value) ? store_text(e, dest, std::get<std::string>(value))
                                                                 : store_integer(e, dest, std::get<std::int64_t>(value));
        // Only -2 from a store stops the command; other results go on to the next value.
        if (r == -2) return -1;
    }
    return 0;
}

}  // namespace

// Binds the three opcodes to their handlers.
void install_sound_handlers(HandlerTable& table) {
    table[op::sound_set] = sound_set;
    table[op::sound_delete] = sound_delete;
    table[op::sound_query] = sound_query;
}

}  // namespace nv
