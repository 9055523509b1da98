// layer_query (opcode 4): one attribute or pixel of a layer into a variable. The first
// selector present decides what is stored; a missing layer clears the destination.
#include <algorithm>
#include <cstdint>

#include "engine/engine.h"
#include "graphics/layer_commands.h"
#include "graphics/layer_tree.h"
#include "script/vm_state.h"

namespace nv {

namespace {

// The script command number, used to evaluate this command's arguments, to find its parameter
// names for the error report, and as its handler table slot.
constexpr int opcode = 4;

namespace p {
// Parameter indices of the command. Selectors are tested only for presence, and their order in the
// code below decides which one wins. Index 7 is not used here.
constexpr int path = 0, exists = 1, visible = 2, opacity = 3, x = 4, y = 5, order = 6;
constexpr int mask_progress = 8, mask_name = 9, mask_softness = 10, blend_mode = 11, width = 12;
constexpr int height = 13, colour_at_window = 14, alpha_at_window = 15, pixel_at_window = 16;
constexpr int colour_at = 17, box_edge = 18, dest = 19, point_x = 20, point_y = 21;
}  // namespace p

// Stored when a queried point falls outside the window, the layer or its buffer. box_edge also
// returns it when no pixel has a non-zero alpha.
constexpr std::int64_t no_pixel = -1;

// Pixel (x, y) of the layer's own buffer as B, G, R, A bytes, or nullptr outside it.
const std::uint8_t* pixel_at(const LayerRecord& record, std::int64_t x, std::int64_t y) {
    // The point is checked against the buffer's own width and height, not the record's.
    if (!record.has_pixels() || x < 0 || y < 0 || x >= record.pixels->width || y >= record.pixels->height)
        return nullptr;
    // Each pixel is four bytes, so x is scaled by 4 within the row. The check above keeps y below
    // the buffer height before the cast to int.
    return record.pixels->row(static_cast<int>(y)) + 4 * x;
}

// Packs R, G and B as 0xRRGGBB. For example, bytes B 0x10, G 0x20 and R 0x30 give 0x302010.
std::int64_t colour_of(const std::uint8_t* px) { return px[2] * 65536LL + px[1] * 256LL + px[0]; }

// The window point of selectors 14..16 in the layer's own pixels: the point is given by
// parameters 20 and 21 or is the window's mouse position, and the positions of the layer and
// its folders (not the tree root) are taken off.
const std::uint8_t* pixel_under_window_point(Engine& e, Arguments& a, int selector, const TreeNode& node,
                                             const LayerRecord& record) {
    // The selector's own value picks the window. A value out of range is clamped to
    // 0..window_count-1 rather than rejected.
    const auto window = static_cast<std::size_t>(std::clamp<std::int64_t>(a.value(selector), 0, window_count - 1));
    const WindowRecord& w = e.windows[window];
    const std::int64_t px = a.present(p::point_x) ? a.value(p::point_x) : w.mouse_x;
    const std::int64_t py = a.present(p::point_y) ? a.value(p::point_y) : w.mouse_y;
    // A point outside the window's screen size gives nullptr, so no_pixel is stored.
    if (px < 0 || py < 0 || px >= w.screen_width || py >= w.screen_height) return nullptr;
    std::int64_t left = 0, top = 0;
    // Walks up to, but not including, the node without a parent (the root). Each record's x and y
    // is added, truncated to 32 bits. A node without a record adds nothing.
    for (const TreeNode* n = &node; n != nullptr && n->parent != nullptr; n = n->parent) {
        if (const LayerRecord* r = layer_of(*n)) {
            left += static_cast<std::int32_t>(r->x);
            top += static_cast<std::int32_t>(r->y);
        }
    }
    const std::int64_t lx = px - left, ly = py - top;
    // The point is also limited to the record's width and height. A negative offset is passed on
    // to pixel_at, which rejects it.
    if (lx >= record.width || ly >= record.height) return nullptr;
    return pixel_at(record, lx, ly);
}

// One edge of the box around the pixels whose alpha is not 0: 1 top, 2 bottom, 3 left,
// 4 right; -1 when there is no such pixel.
std::int64_t box_edge(const LayerRecord& record, std::int64_t which) {
    // An edge number outside 1..4 gives 0, not the no_pixel value used for a layer with no visible
    // pixel.
    if (which < 1 || which > 4) return 0;
    if (!record.has_pixels()) return no_pixel;
    const CgBuffer& b = *record.pixels;
    // left starts at the width, so any x found lowers it. top stays -1 until the first row with a
    // non-transparent pixel. Rows are scanned downwards, so bottom ends at the last such row.
    std::int64_t top = -1, bottom = -1, left = b.width, right = -1;
    for (int y = 0; y < b.height; ++y) {
        const std::uint8_t* row = b.row(y);
        for (int x = 0; x < b.width; ++x) {
            if (row[4 * x + 3] == 0) continue;
            if (top < 0) top = y;
            bottom = y;
            left = std::min<std::int64_t>(left, x);
            right = std::max<std::int64_t>(right, x);
        }
    }
    if (top < 0) return no_pixel;
    switch (which) {
    case 1: return top;
    case 2: return bottom;
    case 3: return left;
    default: return right;
    }
}

// Returns -1 to stop the script after an error or a quit request, and 0 otherwise. Without a
// destination nothing is stored.
int layer_query() {
    Engine& e = current_engine();
    ScriptState& s = script_state(e);
    if (evaluate_arguments(e, opcode) != 0) return -1;
    Arguments& a = s.args;
    std::string path;
    // Without a path parameter, an empty string is normalised against the current CG folder.
    const PathStatus status = normalise_layer_path(e, a.present(p::path) ? a.text(p::path) : std::string(), path);
    if (status == PathStatus::error) return -1;
    // A path that normalises to a folder is looked up as a folder layer, and any other path as an
    // image layer.
    const TreeNode* node = find_layer(e, path, status == PathStatus::folder ? LayerKind::folder : LayerKind::image);
    // A missing layer stops the script only when a quit was requested. Otherwise it just clears
    // the destination below.
    if (node == nullptr && e.quit_request) return -1;
    if (!a.present(p::dest)) return 0;
    const ArgumentSlot& dest = a.slot(p::dest);
    const LayerRecord* record = node != nullptr ? layer_of(*node) : nullptr;
    // A missing layer, or a node without a record, clears the destination instead of failing. The
    // exists selector therefore never stores 1 for such a layer.
    if (record == nullptr) return store_text_or_zero(e, dest, std::string()) == -2 ? -1 : 0;

    // Only a result of -2 from store_integer stops the script.
    const auto store = [&](std::int64_t v) { return store_integer(e, dest, v) == -2 ? -1 : 0; };
    // Order matters: with several selectors present, the first one in these tables is answered.
    // For example, exists wins over x.
    const std::pair<int, std::int64_t> attributes[] = {
        {p::exists, 1},
        {p::visible, record->visible},
        {p::opacity, record->opacity},
    };
    for (const auto& [id, v] : attributes) {
        if (a.present(id)) return store(v);
    }
    if (a.present(p::mask_progress)) return store(record->mask_progress);
    if (a.present(p::mask_name)) return store_text(e, dest, record->mask_name) == -2 ? -1 : 0;
    const std::pair<int, std::int64_t> more[] = {
        {p::mask_softness, record->mask_softness},
        {p::x, record->x},
        {p::y, record->y},
        {p::order, node->order_key},
        {p::blend_mode, record->blend_mode},
        {p::width, record->width},
        {p::height, record->height},
    };
    for (const auto& [id, v] : more) {
        if (a.present(id)) return store(v);
    }
    // The three window pixel selectors are tried in this order, and each one's value names the
    // window.
    for (const int selector : {p::colour_at_window, p::alpha_at_window, p::pixel_at_window}) {
        if (!a.present(selector)) continue;
        const std::uint8_t* px = pixel_under_window_point(e, a, selector, *node, *record);
        if (px == nullptr) return store(no_pixel);
        if (selector == p::colour_at_window) return store(colour_of(px));
        if (selector == p::alpha_at_window) return store(px[3]);
        // Puts alpha in the top byte over 0xRRGGBB and reads the result as signed 32-bit. Alpha
        // 255 with colour 0x302010 gives 0xFF302010, which is stored as -13623280.
        return store(static_cast<std::int32_t>(static_cast<std::uint32_t>(px[3]) << 24 | static_cast<std::uint32_t>(colour_of(px))));
    }
    if (a.present(p::colour_at)) {
        // Unlike the window selectors, colour_at has no mouse fallback and needs both coordinates.
        // Without them, error 101295 is reported with the colour_at parameter's name when the
        // parameter table has one.
        if (!a.present(p::point_x) || !a.present(p::point_y)) {
            const auto& params = s.program.commands[opcode].parameters;
            report_error_at(101295, true, s.program.command_name(opcode),
                            params.size() > p::colour_at ? params[p::colour_at].name : std::string());
            return -1;
        }
        const std::uint8_t* px = pixel_at(*record, a.value(p::point_x), a.value(p::point_y));
        return store(px != nullptr ? colour_of(px) : no_pixel);
    }
    // The last selector tried. If none is present, nothing is stored and 0 is returned.
    if (a.present(p::box_edge)) return store(box_edge(*record, a.value(p::box_edge)));
    return 0;
}

}  // namespace

void install_layer_query_handler(HandlerTable& table) { table[opcode] = layer_query; }

}  // namespace nv
