/*
 * Turns the engine's state into one JSON object: frame counts, quit and error state, what
 * dump_script_state adds, and the layer, thread, sound and menu trees. Each tree is written as an
 * array of its root's children. Each node is written recursively as an object with its name,
 * folder flag and order, the fields of a layer or sound record when it holds one, and its
 * children. Shift-JIS texts are converted to UTF-8 before they are written. write_state_dump saves
 * that text to a file and replaces any earlier content.
 */
#include "devtools/state_dump.h"

#include <fstream>

#include "audio/sound_record.h"
#include "devtools/json_writer.h"
#include "engine/engine.h"
#include "graphics/layer_record.h"
#include "host/encoding.h"
#include "script/vm_dump.h"

namespace nv {

namespace {

// What a script can change of a layer, for whole-script tests that check it.
void write_layer(JsonWriter& json, const LayerRecord& r) {
    // Each field is cast to int64 so that it takes the signed integer overload whatever its type
    // in the record, and it is written as a plain number.
    json.key("x").value(static_cast<std::int64_t>(r.x));
    json.key("y").value(static_cast<std::int64_t>(r.y));
    json.key("width").value(static_cast<std::int64_t>(r.width));
    json.key("height").value(static_cast<std::int64_t>(r.height));
    json.key("visible").value(static_cast<std::int64_t>(r.visible));
    json.key("opacity").value(static_cast<std::int64_t>(r.opacity));
    json.key("blend_mode").value(static_cast<std::int64_t>(r.blend_mode));
    json.key("alpha_flag").value(static_cast<std::int64_t>(r.alpha_flag));
    json.key("mask_name").value(host::sjis_to_utf8(r.mask_name));
    json.key("mask_progress").value(static_cast<std::int64_t>(r.mask_progress));
    json.key("mask_softness").value(static_cast<std::int64_t>(r.mask_softness));
    json.key("shared").value(static_cast<std::int64_t>(r.ref_count));
}

// A value that no case names yields "unknown" rather than no text.
const char* sound_state_name(SoundState state) {
    switch (state) {
    case SoundState::unloaded: return "unloaded";
    case SoundState::loaded: return "loaded";
    case SoundState::fading: return "fading";
    case SoundState::playing: return "playing";
    case SoundState::fading_out: return "fading_out";
    }
    return "unknown";
}

// What a script can see of a sound object.
void write_sound(JsonWriter& json, const SoundRecord& r) {
    json.key("file").value(host::sjis_to_utf8(r.file_name));
    json.key("state").value(sound_state_name(r.state));
    json.key("loops").value(static_cast<std::int64_t>(r.decoder_loop_count));
    json.key("passes").value(static_cast<std::int64_t>(r.passes));
    json.key("volume").value(static_cast<std::int64_t>(r.volume));
}

void write_node(JsonWriter& json, const TreeNode& node) {
    json.begin_object();
    json.key("name").value(host::sjis_to_utf8(node.name));
    json.key("folder").value(node.is_folder);
    json.key("order").value(static_cast<std::int64_t>(node.order_key));
    // dynamic_cast decides which fields follow. A layer node writes the layer its reference points
    // to, and a sound node writes its sound fields. A node with any other record, or with none,
    // has only name, folder and order.
    if (const auto* ref = dynamic_cast<const LayerRecordRef*>(node.record.get())) write_layer(json, *ref->record);
    if (const auto* sound = dynamic_cast<const SoundRecord*>(node.record.get())) write_sound(json, *sound);
    // The "children" key appears only when the node has a first child, so leaves carry no empty
    // array.
    if (node.first_child != nullptr) {
        json.key("children").begin_array();
        for (const TreeNode* c = node.first_child; c != nullptr; c = c->next) write_node(json, *c);
        json.end_array();
    }
    json.end_object();
}

// The root itself is not written, only its children, and a null root gives an empty array.
void write_tree(JsonWriter& json, std::string_view name, const std::unique_ptr<TreeNode>& root) {
    json.key(name).begin_array();
    if (root) {
        for (const TreeNode* c = root->first_child; c != nullptr; c = c->next) write_node(json, *c);
    }
    json.end_array();
}

}  // namespace

std::string state_dump_json(Engine& e) {
    JsonWriter json;
    json.begin_object();
    json.key("frame_counter").value(static_cast<std::uint64_t>(e.clock.frame_counter));
    json.key("frame_steps").value(static_cast<std::uint64_t>(e.frame_steps));
    json.key("quit_request").value(e.quit_request);
    json.key("fatal_error").value(e.errors.fatal_reported);
    json.key("error_message").value(host::sjis_to_utf8(e.errors.last_message));
    // Called while the top-level object is open, so what it writes comes between error_message and
    // trees.
    dump_script_state(json, e);
    json.key("trees").begin_object();
    write_tree(json, "layers", e.trees.layers);
    write_tree(json, "threads", e.trees.threads);
    write_tree(json, "sounds", e.trees.sounds);
    write_tree(json, "menus", e.trees.menus);
    json.end_object();
    json.end_object();
    // The added newline makes the dump end in a line break.
    return json.text() + "\n";
}

bool write_state_dump(Engine& e, const std::string& path) {
    // Binary mode writes the text unchanged, and trunc replaces an older dump at the same path.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << state_dump_json(e);
    // The stream is checked after the whole dump is written, so any failed write gives false.
    return static_cast<bool>(out);
}

}  // namespace nv
