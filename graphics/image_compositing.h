// Drawing one image onto another at a position, and comparing them, row by row over their
// overlap.
#pragma once

#include <cstdint>

#include "graphics/image_area.h"
#include "graphics/pixel_routines.h"

namespace nv {

enum class DrawOperation {
    over,        // draw with alpha onto alpha, at the source's opacity
    merge,       // alpha merge: the target's alpha first scaled by its own opacity
    masked,      // the source drawn through a mask read at the source's coordinates
    difference,  // target pixels equal to the source become 0, the others the source pixel
    common,      // target pixels equal to the source stay, the others become 0
};

struct DrawSettings {
    int source_opacity = 256;
    int target_opacity = 256;
    const CgBuffer* mask = nullptr;  // masked: must cover the source's pixels to draw them
    int progress = 256;              // masked: progress and softness of the mask's edge
    int softness = 0;
};

// Places the source's top-left corner at (x, y) in the target and works on the overlap.
// Returns whether any pixel was reached.
bool draw_image(const PixelRoutines& routines, DrawOperation operation, const CgBuffer& source, CgBuffer& target,
                std::int64_t x, std::int64_t y, const DrawSettings& settings);

}  // namespace nv
