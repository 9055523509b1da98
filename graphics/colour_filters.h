// The per-pixel colour filters of the image-processing command, and its fills.
//
// Each works on a run of pixels from an input row to an output row, which may be the same row.
// Colour channels are blue, green and red; the alpha byte is copied unless the filter says
// otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/image_area.h"

namespace nv {

enum class ColourFilter {
    brightness,   // value 0..256: every channel moves by value - 128, within 0..255
    saturation,   // value 0..256: 0 grey, 128 unchanged, 256 twice as far from the grey
    tone,         // value 0xRRGGBB: a level per channel, 128 unchanged, 0 dark, 255 bright
    sepia,        // value unused: brown tones from the luminance
    negative,     // 255 - c
    threshold,    // value 0..256: white where b + g + r >= 3 x value, else black
    fill_opaque,  // every pixel (value & 0xFFFFFF) with alpha 255
    set_alpha,    // alpha byte = value's low byte, colour kept
    fill_argb,    // every pixel the 32-bit value
};

void filter_row(ColourFilter filter, std::int64_t value, std::uint8_t* out, const std::uint8_t* in,
                std::size_t pixels);

// Runs the filter over an area of `from` into `out` at (out_x, out_y); `out` may be `from`
// itself with the same position (the filter then works in place).
void filter_area(ColourFilter filter, std::int64_t value, const CgBuffer& from, const ImageArea& area,
                 CgBuffer& out, int out_x, int out_y);

}  // namespace nv
