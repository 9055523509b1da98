// The layer record: position, size, display attributes and CG buffer of a layer.
//
// A layer is a node of the CG tree plus a layer record. Several nodes may use one record (an
// alias shows the same image, moving and fading with its source), so the record is counted:
// each node holds it through a LayerRecordRef, whose destruction gives the reference back and
// frees the record with the last one.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/object_tree.h"
#include "graphics/cg_buffer.h"
#include "graphics/layer_pixels.h"

namespace nv {

// A rectangle with inclusive corners, in a layer's own pixels.
struct LayerRect {
    std::int64_t x0 = 0;
    std::int64_t y0 = 0;
    std::int64_t x1 = 0;
    std::int64_t y1 = 0;

    void grow_to_include(const LayerRect& r) {
        if (r.x0 < x0) x0 = r.x0;
        if (r.y0 < y0) y0 = r.y0;
        if (r.x1 > x1) x1 = r.x1;
        if (r.y1 > y1) y1 = r.y1;
    }
};

// The "nothing composed yet" value of update_rect: any real rectangle grows it.
constexpr LayerRect empty_update_rect{999999999, 999999999, -999999999, -999999999};

constexpr int sprite_tile_slots = 32;
constexpr int sprite_texture_slots = 256;
constexpr std::size_t layer_string_limit = 260;  // mask_name and d3d_text hold at most this

struct LayerRecord {
    std::uint8_t is_display_folder = 0;  // some window shows this layer
    std::uint8_t is_text_target = 0;     // the text display draws into this layer
    std::int32_t mark_count = 0;         // change marks since the last presented frame
    LayerRect update_rect = empty_update_rect;  // area composed since the last presented frame
    LayerRect dirty_rect;                // area of this layer's buffer to recompose
    std::uint8_t dirty = 0;              // dirty_rect is valid and pending
    std::uint8_t full_redraw = 0;        // the next composition reports the whole buffer
    std::string mask_name;               // path of the transition mask layer
    std::int64_t ref_count = 1;          // tree nodes using this record
    std::int64_t x = 0;                  // top-left in the parent's pixels (32 significant bits)
    std::int64_t y = 0;
    std::int32_t width = 1;
    std::int32_t height = 1;
    std::int16_t opacity = 256;          // 0 invisible .. 256 opaque
    std::int16_t mask_progress = 256;    // transition progress against the mask, 0..256
    std::int16_t mask_softness = 0;      // soft edge width; 256 is a hard edge
    std::uint8_t alpha_flag = 0;         // the buffer's alpha channel is used when composing
    std::uint8_t blend_mode = 0;         // 0 is normal drawing; 0..18 are defined
    std::uint8_t visible = 1;
    LayerPixels pixels;                  // none until an image is loaded or made
    std::uint8_t changed = 0;            // something under this layer changed this frame
    std::uint8_t keep_buffer = 0;        // a smaller scaled result may reuse the buffer
    std::shared_ptr<GifFrameList> gif_frames;

    // The sprite texture set of the GPU presentation path, kept as plain data.
    std::uint8_t sprite_mip = 0;
    std::uint8_t sprite_tiles_x = 0;
    std::uint8_t sprite_tiles_y = 0;
    std::int32_t sprite_tile_cap_x = 0;
    std::int32_t sprite_tile_cap_y = 0;
    std::array<std::int32_t, sprite_tile_slots> sprite_tile_widths{};
    std::array<std::int32_t, sprite_tile_slots> sprite_tile_heights{};
    std::array<std::int64_t, 6> d3d_int_params{};
    std::array<float, 3> d3d_float_params{};
    std::int32_t d3d_level = 128;
    std::int32_t d3d_color = 0x808080;
    std::uint8_t d3d_mode = 0;
    std::string d3d_text;
    std::int16_t d3d_amount = 0;
    // Host texture handles of the sprite tiles (0 = none); the GPU path releases them.
    std::array<std::uint32_t, sprite_texture_slots> textures{};

    bool has_pixels() const { return pixels && !pixels->pixels.empty(); }
    // The layer's rectangle in its parent's pixels.
    LayerRect rect_in_parent() const {
        return {x, y, x + static_cast<std::int64_t>(width) - 1, y + static_cast<std::int64_t>(height) - 1};
    }
    LayerRect whole_buffer() const { return {0, 0, width - 1LL, height - 1LL}; }
};

// What a CG tree node holds: one counted use of a layer record.
struct LayerRecordRef final : NodeRecord {
    explicit LayerRecordRef(LayerRecord* shared);  // takes over one reference already counted
    ~LayerRecordRef() override;                    // gives it back; the last one frees the record
    LayerRecordRef(const LayerRecordRef&) = delete;
    LayerRecordRef& operator=(const LayerRecordRef&) = delete;

    LayerRecord* record;
};

// The layer record of a CG tree node, or nullptr when the node has none yet.
inline LayerRecord* layer_of(const TreeNode& node) {
    auto* ref = static_cast<LayerRecordRef*>(node.record.get());
    return ref != nullptr ? ref->record : nullptr;
}

// Gives the node a fresh record with the defaults (reference count 1) and returns it; a record
// the node held before is given back.
LayerRecord& make_layer_record(TreeNode& node);

// Attaches an existing record to the node and counts the new use.
void share_layer_record(TreeNode& node, LayerRecord& record);

}  // namespace nv
