/*
 * Copies pixels between buffers 4 bytes at a time without changing their values. copy, flip and
 * mirror write an inclusive area of the source to the top-left corner of the output. opaque_bounds
 * scans the alpha bytes for the box of visible pixels, and trimmed_area combines that box with the
 * whole image edge by edge. place_image copies one buffer into another at a signed offset, cut to
 * the output. The area functions check neither that the area lies inside `from` nor that `out` is
 * large enough.
 */
#include "graphics/image_geometry.h"

#include <algorithm>
#include <cstring>

namespace nv {

namespace {

std::size_t bytes_of(int pixels) { return 4 * static_cast<std::size_t>(pixels); }

}  // namespace

void copy_area(const CgBuffer& from, const ImageArea& area, CgBuffer& out) {
    // An empty area writes nothing.
    if (area.empty()) return;
    for (int y = 0; y < area.height(); ++y) {
        std::memcpy(out.row(y), from.row(area.y0 + y) + bytes_of(area.x0), bytes_of(area.width()));
    }
}

void flip_area(const CgBuffer& from, const ImageArea& area, CgBuffer& out) {
    if (area.empty()) return;
    for (int y = 0; y < area.height(); ++y) {
        // Example: y0 = 2, y1 = 5: output rows 0..3 take source rows 5, 4, 3, 2.
        std::memcpy(out.row(y), from.row(area.y1 - y) + bytes_of(area.x0), bytes_of(area.width()));
    }
}

void mirror_area(const CgBuffer& from, const ImageArea& area, CgBuffer& out) {
    if (area.empty()) return;
    for (int y = 0; y < area.height(); ++y) {
        const std::uint8_t* in = from.row(area.y0 + y);
        std::uint8_t* o = out.row(y);
        for (int x = 0; x < area.width(); ++x) {
            // Example: source width 10, x0 = 1: output column 0 takes source column 8, column 1
            // takes column 7, and so on.
            std::memcpy(o + bytes_of(x), in + bytes_of(from.width - 1 - (area.x0 + x)), 4);
        }
    }
}

ImageArea opaque_bounds(const CgBuffer& image) {
    // Starting inverted lets the first opaque row set every side, and leaves a fully transparent
    // image with an empty area.
    ImageArea box{image.width, image.height, -1, -1};
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* row = image.row(y);
        int first = -1, last = -1;
        for (int x = 0; x < image.width; ++x) {
            if (row[bytes_of(x) + 3] == 0) continue;
            if (first < 0) first = x;
            last = x;
        }
        if (first < 0) continue;
        box.x0 = std::min(box.x0, first);
        box.x1 = std::max(box.x1, last);
        box.y0 = std::min(box.y0, y);
        // Rows are scanned downward, so the latest opaque row is always the bottom edge.
        box.y1 = y;
    }
    return box;
}

ImageArea trimmed_area(const CgBuffer& image, int edges) {
    const ImageArea whole = whole_area(image);
    const ImageArea box = opaque_bounds(image);
    // Without this check, edges left unchosen would mix the inverted box's corners into the
    // result.
    if (box.empty()) return whole;
    // Example: edges = top | left on a 64 x 64 image with bounds (3, 4)-(20, 30) gives (3, 4)-(63,
    // 63).
    return {edges & trim_edge::left ? box.x0 : whole.x0, edges & trim_edge::top ? box.y0 : whole.y0,
            edges & trim_edge::right ? box.x1 : whole.x1, edges & trim_edge::bottom ? box.y1 : whole.y1};
}

void place_image(const CgBuffer& from, CgBuffer& out, std::int64_t x, std::int64_t y) {
    const std::int64_t left = std::max<std::int64_t>(x, 0);
    const std::int64_t top = std::max<std::int64_t>(y, 0);
    // Example: x = -2, from width 5, out width 4: left = 0 and right = min(3, 4) = 3, so source
    // columns 2..4 go to output columns 0..2.
    const std::int64_t right = std::min<std::int64_t>(x + from.width, out.width);
    const std::int64_t bottom = std::min<std::int64_t>(y + from.height, out.height);
    if (right <= left || bottom <= top) return;
    const auto run = static_cast<int>(right - left);
    for (std::int64_t oy = top; oy < bottom; ++oy) {
        const std::uint8_t* in = from.row(static_cast<int>(oy - y)) + bytes_of(static_cast<int>(left - x));
        std::memcpy(out.row(static_cast<int>(oy)) + bytes_of(static_cast<int>(left)), in, bytes_of(run));
    }
}

}  // namespace nv
