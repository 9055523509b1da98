// Moving pixels without changing them: crops, flips, trimming bounds and placing one image
// inside another.
#pragma once

#include <cstdint>

#include "graphics/image_area.h"

namespace nv {

// Copies the area of `from` to the top-left corner of `out`.
void copy_area(const CgBuffer& from, const ImageArea& area, CgBuffer& out);

// The area upside down: row y of the result takes row (y1 - (y - y0)) of the source.
void flip_area(const CgBuffer& from, const ImageArea& area, CgBuffer& out);

// Mirrored about the whole image's centre, not the area's: column x of the result takes column
// (width - 1 - x) of the source row, so an area off the centre shows the opposite side.
void mirror_area(const CgBuffer& from, const ImageArea& area, CgBuffer& out);

// The bounding box of the pixels whose alpha is not 0, or an empty area when there is none.
ImageArea opaque_bounds(const CgBuffer& image);

// Edge bits of trimming: an edge whose bit is set moves in to the opaque bounds.
namespace trim_edge {
constexpr int top = 8, bottom = 4, left = 2, right = 1;
}

// The area trimming keeps: the opaque bounds on the chosen edges, the image's own edges on the
// others. An image without any pixel of non-zero alpha is kept whole.
ImageArea trimmed_area(const CgBuffer& image, int edges);

// Copies `from` into `out` with its top-left corner at (x, y), cut to `out`.
void place_image(const CgBuffer& from, CgBuffer& out, std::int64_t x, std::int64_t y);

}  // namespace nv
