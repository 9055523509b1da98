// Areas of a window that a layer's pixels give: the window's shape, and the drag area where a
// press of the left button moves the window.
#include "engine/engine.h"
#include "graphics/cg_buffer.h"
#include "graphics/layer_tree.h"
#include "host/host.h"
#include "platform/windows.h"

namespace nv {

namespace {

// Cap on the rectangles a shape may have; shape_rects gives up when one more would go past it.
constexpr std::size_t shape_rect_limit = 1999;

// Black is judged by the first three bytes of a four-byte pixel; the fourth byte is not looked at.
bool black(const std::uint8_t* pixel) { return pixel[0] == 0 && pixel[1] == 0 && pixel[2] == 0; }

// The layer's top-left in its window's pixels: its position and those of its folders (the
// tree root aside).
void window_position(const TreeNode& node, int& left, int& top) {
    long long x = 0, y = 0;
    // The walk stops at the node whose parent is null, so the root's own position is left out; the
    // sums are kept in long long before narrowing to int.
    for (const TreeNode* n = &node; n != nullptr && n->parent != nullptr; n = n->parent) {
        if (const LayerRecord* r = layer_of(*n)) {
            x += static_cast<std::int32_t>(r->x);
            y += static_cast<std::int32_t>(r->y);
        }
    }
    left = static_cast<int>(x);
    top = static_cast<int>(y);
}

}  // namespace

bool shape_rects(const CgBuffer& pixels, std::vector<host::ShapeRect>& rects) {
    rects.clear();
    // Each run of non-black pixels in a row becomes a rectangle one pixel high: a row y = 3 of
    // black, red, red, black, red gives {1, 3, 2, 1} and {4, 3, 1, 1}.
    for (int y = 0; y + 1 < pixels.height; ++y) {
        const std::uint8_t* row = pixels.row(y);
        for (int x = 0; x < pixels.width;) {
            if (black(row + 4 * x)) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < pixels.width && !black(row + 4 * x)) ++x;
            // On false, rects holds the first 1999 runs, and set_layer_areas then applies no
            // shape.
            if (rects.size() == shape_rect_limit) return false;
            rects.push_back({start, y, x - start, 1});
        }
    }
    return true;
}

host::DragArea drag_area_of(const CgBuffer& pixels, int left, int top) {
    host::DragArea area;
    area.left = left;
    area.top = top;
    area.width = pixels.width;
    area.height = pixels.height;
    area.mask.resize(static_cast<std::size_t>(pixels.width) * static_cast<std::size_t>(pixels.height));
    for (int y = 0; y < pixels.height; ++y) {
        const std::uint8_t* row = pixels.row(y);
        for (int x = 0; x < pixels.width; ++x) {
            // The mask is row-major with one byte per pixel: 1 where a press may drag, 0 on black.
            area.mask[static_cast<std::size_t>(y) * static_cast<std::size_t>(pixels.width) + static_cast<std::size_t>(x)] =
                black(row + 4 * x) ? 0 : 1;
        }
    }
    return area;
}

void update_window_areas(Engine& e) {
    DisplayState& d = e.display;
    if (d.drag_layer.empty()) return;
    TreeNode* node = find_layer_quietly(e, d.drag_layer, LayerKind::any);
    const LayerRecord* record = node != nullptr ? layer_of(*node) : nullptr;
    const bool changed = record != nullptr && record->changed;
    // Rebuilds only when the layer's pixels changed or geometry_serial has moved past the serial
    // of the last build, as it does after window_mode sets a new drag layer.
    if (!changed && d.drag_area_serial == d.geometry_serial) return;
    d.drag_area_serial = d.geometry_serial;
    const int window = d.drag_window;
    // A missing layer or one without pixels clears the window's drag area instead of keeping the
    // old one.
    if (record == nullptr || !record->has_pixels()) {
        e.host.set_drag_area(window, nullptr);
        return;
    }
    int left = 0, top = 0;
    window_position(*node, left, top);
    auto area = std::make_shared<host::DragArea>(drag_area_of(*record->pixels, left, top));
    const WindowRecord& w = e.windows[static_cast<std::size_t>(window)];
    area->game_width = w.screen_width;
    area->game_height = w.screen_height;
    area->client_width = w.client_width;
    area->client_height = w.client_height;
    // Only the main window passes the display offsets and its real client size.
    if (window == 0) {
        area->offset_x = d.offset_x;
        area->offset_y = d.offset_y;
    } else {
        // Sub windows show their frame 1:1.
        area->client_width = area->game_width;
        area->client_height = area->game_height;
    }
    e.host.set_drag_area(window, std::move(area));
}

}  // namespace nv
