// The layer command (opcode 1): creates image and folder layers, loads images into them and sets
// every display attribute, and the delete-layer command (opcode 3).
//
// The layer command works in a fixed order: the path, the order key, creation, the image file,
// the mask image and name, then the attributes. Each step that changes what is shown notes it,
// and the layer is marked changed once at the end; a move marks the old area first, so both the
// place it left and the place it went are recomposed.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/engine.h"
#include "engine/error_texts.h"
#include "graphics/assignment_rules.h"
#include "graphics/composition.h"
#include "graphics/layer_commands.h"
#include "graphics/layer_tree.h"
#include "host/encoding.h"
#include "script/commands/commands.h"
#include "script/vm_state.h"

namespace nv {

namespace {

constexpr int opcode = 1, delete_opcode = 3;
constexpr std::uint8_t missing_layer_switch = 1;  // error-check switch: a missing layer is an error

// Parameter ids of the layer command.
namespace p {
constexpr int path = 0, visible = 1, opacity = 2, x = 3, y = 4, width = 5, height = 6, order = 7;
constexpr int d3d_int1 = 14, d3d_real1 = 18, d3d_int5 = 21, d3d_level = 23;
constexpr int d3d_color = 24, d3d_mode = 25, d3d_text = 26, d3d_amount = 27, keep_buffer = 28;
constexpr int file = 29, share = 30, mask_image = 31, mask_progress = 33, mask_name = 34;
constexpr int mask_softness = 35, blend_mode = 36;
}  // namespace p

constexpr std::int64_t weight_max = 256;
constexpr std::int64_t colour_max = 0x1000000;

// Copies a text into a record string of at most 260 bytes, cut before a two-byte character that
// would not fit whole.
void copy_limited(std::string& out, const std::string& text) {
    std::size_t length = 0;
    while (length < text.size()) {
        const std::size_t step = host::is_sjis_lead(static_cast<std::uint8_t>(text[length])) ? 2 : 1;
        if (length + step > layer_string_limit) break;
        length += step;
    }
    out.assign(text, 0, std::min(length, text.size()));
}

// A float attribute as the integer the arithmetic starts from, truncated toward zero; floats
// beyond the 64-bit range (only reachable by storing such products) saturate.
std::int64_t truncated(float value) {
    constexpr float limit = 9.2233720e18f;  // 2^63
    if (value >= limit) return INT64_MAX;
    if (value <= -limit) return INT64_MIN;
    return static_cast<std::int64_t>(value);
}

struct LayerCommand {
    Engine& e;
    Arguments& a;
    const std::string& name;  // the command's name, for error reports

    bool has(int id) const { return a.present(id); }
    std::int64_t value(int id) { return a.value(id); }
    std::uint8_t op(int id) { return a.slot(id).op; }

    // Applies a rule to an attribute and notes a change; the store narrows to the field.
    template <class Field, class Rule>
    void update(Field& field, int id, bool& changed, Rule rule) {
        if (!has(id)) return;
        const auto next = static_cast<Field>(rule(static_cast<std::int64_t>(field), value(id), op(id)));
        if (next != field) changed = true;
        field = next;
    }
    template <class Field>
    void update_within(Field& field, int id, std::int64_t min, std::int64_t max, bool& changed) {
        update(field, id, changed, [&](std::int64_t old, std::int64_t v, std::uint8_t o) { return assign::within(o, old, v, min, max); });
    }
    template <class Field>
    void update_plain(Field& field, int id, bool& changed) {
        update(field, id, changed, [](std::int64_t old, std::int64_t v, std::uint8_t o) { return assign::plain(o, old, v); });
    }
    template <class Field>
    void store_low(Field& field, int id, bool& changed) {
        update(field, id, changed, [](std::int64_t, std::int64_t v, std::uint8_t) { return v; });
    }

    int run();
    TreeNode* create(const std::string& path, bool folder, std::int64_t key, int& result);
    int apply_mask_image(LayerRecord& record);
    int resize_folder(TreeNode& node, LayerRecord& record);
    int resize_canvas(TreeNode& node, LayerRecord& record);
};

// A missing layer: creates it when the arguments allow; otherwise `result` says how the
// command ends (0 quietly, -1 after an error) and nullptr is returned.
TreeNode* LayerCommand::create(const std::string& path, bool folder, std::int64_t key, int& result) {
    result = 0;
    if (folder) {
        if (has(p::file) || has(p::share)) {
            report_error_at(101280, true, name);
            result = -1;
            return nullptr;
        }
        if (!has(p::width) || !has(p::height) || !has(p::order)) return nullptr;
        TreeNode* node = create_folder_layer(e, path, static_cast<int>(value(p::width)),
                                             static_cast<int>(value(p::height)), key);
        if (node == nullptr) result = -1;
        return node;
    }
    if (!has(p::file) && !has(p::share)) {
        if (script_state(e).error_checks[missing_layer_switch] != 0) {
            report_error_at(101230, true, name, path);
            result = -1;
        }
        return nullptr;
    }
    if (!has(p::order)) {
        report_error_at(100240, true, name);
        result = -1;
        return nullptr;
    }
    // The share source is found before the node is made, so that a missing source never leaves
    // a node without a record behind.
    LayerRecord* shared = nullptr;
    if (!has(p::file)) {
        std::string source_path;
        if (normalise_layer_path(e, a.text(p::share), source_path) == PathStatus::error) {
            result = -1;
            return nullptr;
        }
        TreeNode* source = find_layer(e, source_path, LayerKind::image);
        shared = source != nullptr ? layer_of(*source) : nullptr;
        if (shared == nullptr) {
            if (!e.quit_request) report_error_at(101250, true, name, a.text(p::share));
            result = -1;
            return nullptr;
        }
    }
    TreeNode* node = create_image_layer(e, path, key);
    if (node == nullptr) {
        result = -1;
        return nullptr;
    }
    if (shared != nullptr) share_layer_record(*node, *shared);
    else make_layer_record(*node);
    return node;
}

// The mask layer's blue channel becomes this layer's alpha.
int LayerCommand::apply_mask_image(LayerRecord& record) {
    std::string mask_path;
    if (normalise_layer_path(e, a.text(p::mask_image), mask_path) == PathStatus::error) return -1;
    TreeNode* mask_node = find_layer(e, mask_path, LayerKind::image);
    if (mask_node == nullptr) return e.quit_request ? -1 : 0;
    const LayerRecord* mask = layer_of(*mask_node);
    if (mask == nullptr || !mask->has_pixels() || !record.has_pixels()) return 0;
    if (mask->width != record.width || mask->height != record.height) {
        message_box("", sjis(u8"レイヤ画像とマスクレイヤ画像のサイズが異なります。"));
        issue_quit_request();
        return -1;
    }
    // Bounded by both buffers as well as by the sizes the records state.
    const std::size_t bytes = std::min(record.pixels->image_bytes(), mask->pixels->image_bytes());
    std::uint8_t* out = record.pixels.write().pixels.data();  // first: the mask may be this record
    const std::uint8_t* in = mask->pixels->pixels.data();
    for (std::size_t i = 0; i + 4 <= bytes; i += 4) out[i + 3] = in[i];
    record.alpha_flag = 1;
    return 0;
}

// A new size for an existing folder: a cleared buffer, recomposed at once.
int LayerCommand::resize_folder(TreeNode& node, LayerRecord& record) {
    if (has(p::width)) {
        mark_folder_changed(node);
        record.width = static_cast<std::int32_t>(value(p::width));
    }
    if (has(p::height)) {
        mark_folder_changed(node);
        record.height = static_cast<std::int32_t>(value(p::height));
    }
    if (record.width <= 0 || record.height <= 0) {
        // No buffer is made for a size without area, and the old one goes: a buffer larger or
        // smaller than the size the record states must never be read by composition.
        if (record.pixels) record.pixels = std::make_unique<CgBuffer>(CgBuffer{0, 0, {}});
        return 0;
    }
    record.dirty = 1;
    record.full_redraw = 1;
    record.dirty_rect = record.whole_buffer();
    CgBuffer& store = record.pixels.overwrite();
    if (allocate_cg_buffer(store, record.width, record.height) != 0) return -1;
    std::memset(store.pixels.data(), 0, store.image_bytes());
    mark_folder_changed(node);
    // Composed at once, so that the folder's buffer shows its children again before any other
    // command reads it.
    return compose_folder(e, node, false);
}

// A new canvas for an image layer: opaque black with the old image kept at the top left.
int LayerCommand::resize_canvas(TreeNode& node, LayerRecord& record) {
    if (!has(p::width) || !has(p::height)) {
        report_error_at(100243, true, name);
        return -1;
    }
    if (!has(p::file)) {
        report_error_at(100244, true, name);
        return -1;
    }
    const auto width = static_cast<std::int32_t>(value(p::width));
    const auto height = static_cast<std::int32_t>(value(p::height));
    mark_changed(node);
    auto canvas = std::make_unique<CgBuffer>();
    if (allocate_cg_buffer(*canvas, width, height) != 0) return -1;
    std::uint8_t* out = canvas->pixels.data();
    for (std::size_t i = 0; i < canvas->image_bytes(); i += 4) std::memcpy(out + i, "\0\0\0\xFF", 4);
    if (record.has_pixels()) {
        const CgBuffer& old = *record.pixels;
        const int rows = std::min(height, old.height);
        const std::size_t row_bytes = 4 * static_cast<std::size_t>(std::min(width, old.width));
        for (int y = 0; y < rows; ++y) std::memcpy(canvas->row(y), old.row(y), row_bytes);
    }
    record.pixels = std::move(canvas);
    record.width = width;
    record.height = height;
    return 0;
}

int LayerCommand::run() {
    std::string path;
    const PathStatus status = normalise_layer_path(e, has(p::path) ? a.text(p::path) : std::string(), path);
    if (status == PathStatus::error) return -1;
    const bool folder = status == PathStatus::folder;
    TreeNode* node = find_layer(e, path, folder ? LayerKind::folder : LayerKind::image);
    if (node == nullptr && e.quit_request) return -1;  // a folder on the way is missing
    bool changed = false;

    std::int64_t key = 1;
    if (has(p::order)) {
        key = assign::at_least(op(p::order), node != nullptr ? node->order_key : 1, value(p::order), 1);
        if (node != nullptr) {
            reorder_node(*node, key);
            changed = true;
        }
    }

    const bool existed = node != nullptr;
    if (!existed) {
        int result = 0;
        node = create(path, folder, key, result);
        if (node == nullptr) return result;
    }
    LayerRecord* record = layer_of(*node);
    if (record == nullptr) return 0;

    if (has(p::file)) {
        if (folder) {
            report_error_at(101280, true, name);
            return -1;
        }
        mark_changed(*node);
        if (load_layer_image(*record, a.text(p::file), name) != 0) {
            issue_quit_request();
            return -1;
        }
        changed = true;
    }
    if (has(p::mask_image) && !a.text(p::mask_image).empty() && apply_mask_image(*record) != 0) return -1;
    if (has(p::mask_name)) copy_limited(record->mask_name, a.text(p::mask_name));

    store_low(record->visible, p::visible, changed);
    update_within(record->opacity, p::opacity, 0, weight_max, changed);

    for (const int id : {p::x, p::y}) {
        if (!has(id)) continue;
        std::int64_t& field = id == p::x ? record->x : record->y;
        const auto next = static_cast<std::int32_t>(assign::plain(op(id), field, value(id)));
        if (next == field) continue;
        if (folder) mark_folder_changed(*node);
        else mark_changed(*node);
        field = next;
        changed = true;
    }

    if (has(p::width) || has(p::height)) {
        if (folder && existed && resize_folder(*node, *record) != 0) return -1;
        if (!folder) {
            if (resize_canvas(*node, *record) != 0) return -1;
            changed = true;
        }
    }

    update_within(record->mask_progress, p::mask_progress, 0, weight_max, changed);
    store_low(record->mask_softness, p::mask_softness, changed);
    store_low(record->blend_mode, p::blend_mode, changed);
    for (int k = 0; k < 4; ++k) update_plain(record->d3d_int_params[static_cast<std::size_t>(k)], p::d3d_int1 + k, changed);
    for (int k = 0; k < 3; ++k) {
        const int id = p::d3d_real1 + k;
        if (!has(id)) continue;
        float& field = record->d3d_float_params[static_cast<std::size_t>(k)];
        const auto next = static_cast<float>(assign::plain(op(id), truncated(field), value(id)));
        if (next != field) changed = true;
        field = next;
    }
    for (int k = 0; k < 2; ++k) update_plain(record->d3d_int_params[static_cast<std::size_t>(4 + k)], p::d3d_int5 + k, changed);
    update_within(record->d3d_level, p::d3d_level, 0, weight_max, changed);
    update_within(record->d3d_color, p::d3d_color, 0, colour_max, changed);
    store_low(record->d3d_mode, p::d3d_mode, changed);
    if (has(p::d3d_text)) {
        copy_limited(record->d3d_text, a.text(p::d3d_text));
        changed = true;
    }
    update_within(record->d3d_amount, p::d3d_amount, 0, weight_max, changed);
    update_within(record->keep_buffer, p::keep_buffer, 0, 1, changed);
    // Parameter 13 (capture) asks the GPU presentation to capture into the layer; it leaves the
    // layer itself unchanged and has nothing to do while frames are presented in software.

    if (changed) mark_changed(*node);
    return 0;
}

int layer_create() {
    Engine& e = current_engine();
    ScriptState& s = script_state(e);
    if (evaluate_arguments(e, opcode) != 0) return -1;
    LayerCommand command{e, s.args, s.program.command_name(opcode)};
    return command.run();
}

int layer_delete() {
    Engine& e = current_engine();
    ScriptState& s = script_state(e);
    if (evaluate_arguments(e, delete_opcode) != 0) return -1;
    std::string path;
    const PathStatus status =
        normalise_layer_path(e, s.args.present(0) ? s.args.text(0) : std::string(), path);
    if (status == PathStatus::error) return -1;
    TreeNode* node = find_layer(e, path, status == PathStatus::folder ? LayerKind::folder : LayerKind::image);
    if (node == nullptr) return e.quit_request ? -1 : 0;
    if (layer_of(*node) == nullptr) return 0;
    mark_changed(*node);
    delete_layer(e, *node);
    return 0;
}

}  // namespace

void install_layer_command_handlers(HandlerTable& table) {
    table[opcode] = layer_create;
    table[delete_opcode] = layer_delete;
}

}  // namespace nv
