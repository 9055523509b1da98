/*
 * Size arithmetic for windows that keep the game screen's aspect ratio: correcting a dragged size
 * to that ratio, the smallest and largest window sizes, fitting a size into a room, and deriving a
 * client size from one side. It also places the frame inside a windowed or full-screen area and
 * picks a display mode. Each function works only on the Size values it is given and returns a new
 * result, with no shared state. A screen side of 0 or less makes them return their input or a
 * default result. Ratios are worked in long long and rounded to the nearest pixel by
 * scaled_rounded.
 */
#include "platform/window_geometry.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace nv {

namespace {

// a * b / c rounded to the nearest whole number (c > 0).
int scaled_rounded(long long a, long long b, long long c) {
    // Halves round up: 100 * 3 / 8 = 37.5 gives (600 + 8) / 16 = 38.
    return static_cast<int>((a * b * 2 + c) / (2 * c));
}

}  // namespace

SizingEdge sizing_edge(Size before, Size after) {
    const bool width_changed = after.width != before.width;
    const bool height_changed = after.height != before.height;
    if (width_changed && height_changed) return SizingEdge::corner;
    // A change of width alone, or no change at all, counts as a side.
    return height_changed ? SizingEdge::top_or_bottom : SizingEdge::side;
}

Size aspect_sizing(Size before, Size after, Size screen) {
    if (screen.width <= 0 || screen.height <= 0) return after;
    SizingEdge edge = sizing_edge(before, after);
    if (edge == SizingEdge::corner) {
        // Compared in widths: a height change counts as much as the width it would give.
        const long long width_change = std::llabs(static_cast<long long>(after.width) - before.width) * screen.height;
        const long long height_change = std::llabs(static_cast<long long>(after.height) - before.height) * screen.width;
        // Screen 640x480, dragged from 640x480 to 700x500: 60 * 480 = 28800 beats 20 * 640 =
        // 12800, so the width leads and the result is 700x525.
        edge = width_change >= height_change ? SizingEdge::side : SizingEdge::top_or_bottom;
    }
    if (edge == SizingEdge::side) return {after.width, scaled_rounded(after.width, screen.height, screen.width)};
    return {scaled_rounded(after.height, screen.width, screen.height), after.height};
}

SizeLimits sizing_limits(Size screen, Size desktop) {
    SizeLimits limits;
    if (screen.width <= 0 || screen.height <= 0) return limits;
    const int min_height = std::min(screen.width, screen.height) / 4;
    // A 640x480 screen gives a smallest size of 160x120, a height of a quarter of the shorter
    // side.
    limits.smallest = {scaled_rounded(min_height, screen.width, screen.height), min_height};
    long long w1 = desktop.width;
    // A 640x480 screen on a 1920x1080 desktop tries 1920x1440, which is too tall, so it takes
    // 1440x1080.
    long long h1 = static_cast<long long>(desktop.width) * screen.height / screen.width;
    if (h1 > desktop.height) {
        w1 = static_cast<long long>(desktop.height) * screen.width / screen.height;
        h1 = desktop.height;
    }
    // As the window system's limits are figured: the smaller of the two is the height.
    const int max_height = static_cast<int>(std::min(w1, h1));
    limits.largest = {scaled_rounded(max_height, screen.width, screen.height), max_height};
    return limits;
}

Size fit_with_ratio(Size room, Size screen) {
    if (screen.width <= 0 || screen.height <= 0 || room.width <= 0 || room.height <= 0) return room;
    // The ratio to the nearest pixel, as the sizing gives it, so that a size it gave stays.
    const int height = scaled_rounded(room.width, screen.height, screen.width);
    if (height <= room.height) return {room.width, std::max(1, height)};
    return {std::min(room.width, std::max(1, scaled_rounded(room.height, screen.width, screen.height))), room.height};
}

Size client_size_for_width(int width, Size screen, Size desktop) {
    // Clamped to the desktop width before the height is derived.
    const int w = std::clamp(width, 1, std::max(1, desktop.width));
    if (screen.width <= 0 || screen.height <= 0) return {w, screen.height};
    return {w, std::max(1, scaled_rounded(w, screen.height, screen.width))};
}

Size client_size_for_height(int height, Size screen, Size desktop) {
    const int h = std::clamp(height, 1, std::max(1, desktop.height));
    if (screen.width <= 0 || screen.height <= 0) return {screen.width, h};
    return {std::max(1, scaled_rounded(h, screen.width, screen.height)), h};
}

FramePlacement frame_placement(int scaling, bool full_screen, Size screen, Size area, Size desktop) {
    FramePlacement p;
    if (screen.width <= 0 || screen.height <= 0) return p;
    const long long sw = screen.width, sh = screen.height, dw = area.width, dh = area.height;
    // DH > SH x DW / SW, compared exactly: the area is taller than the screen's shape.
    const bool taller = dh * sw > sh * dw;
    // Placement 1 fills the width, 2 fills the height, 3 stretches to the area, and 0 keeps the
    // screen size. Windowed, or with scaling 1, the frame fits inside: 640x480 in 1920x1080 is not
    // taller, so 2 gives 1440x1080 at offsets 240, 0.
    if (scaling == 1 || !full_screen) {
        p.placement = taller ? 1 : 2;
    } else if (scaling == 2) {
        // Scaling 2 fills the area and lets the frame overflow: the same case gives 1920x1440 with
        // offset_y -180. It is also exempt from the desktop check below.
        p.placement = taller ? 2 : 1;
    } else {
        p.placement = scaling == 3 ? 3 : 0;
    }
    switch (p.placement) {
    case 1: p.output = {area.width, static_cast<int>(sh * dw / sw)}; break;
    case 2: p.output = {static_cast<int>(sw * dh / sh), area.height}; break;
    case 3: p.output = area; break;
    default: p.output = screen; break;
    }
    if (scaling != 2 && (p.output.width > desktop.width || p.output.height > desktop.height)) {
        // Any other output larger than the desktop falls back to half the desktop size.
        p.output = {desktop.width / 2, desktop.height / 2};
    }
    p.offset_x = (area.width - p.output.width) / 2;
    p.offset_y = (area.height - p.output.height) / 2;
    return p;
}

ModeChoice choose_display_mode(const std::vector<host::DisplayMode>& modes, Size screen, Size desktop,
                               int bit_depth, bool change_allowed) {
    ModeChoice choice{desktop, false};
    if (!change_allowed || desktop.height <= 0) return choice;
    // Shapes compare in truncated thousandths: 1920x1080 and 1280x720 both give 1777, while
    // 1024x768 gives 1333.
    const long long shape = static_cast<long long>(desktop.width) * 1000 / desktop.height;
    const host::DisplayMode* best = nullptr;
    for (const host::DisplayMode& m : modes) {
        if (m.height <= 0 || static_cast<long long>(m.width) * 1000 / m.height != shape) continue;
        if (m.width < screen.width || m.height < screen.height || m.bit_depth != bit_depth) continue;
        // Among modes that have the desktop's shape, are at least the screen's size and have the
        // requested bit depth, the one with the fewest pixels wins; changed is set only when it
        // differs from the desktop.
        if (best == nullptr || static_cast<long long>(m.width) * m.height < static_cast<long long>(best->width) * best->height) {
            best = &m;
        }
    }
    if (best != nullptr) choice = {{best->width, best->height}, best->width != desktop.width || best->height != desktop.height};
    return choice;
}

}  // namespace nv
