// Effects that work on neighbourhoods of pixels: box blur, mosaic and pixel shuffle.
#pragma once

#include <cstdint>
#include <random>

#include "graphics/image_area.h"

namespace nv {

constexpr int max_blur_radius = 256;

// Box blur of radius max(radius, 1) (at most 256) over the area of `from`, written to the top-left corner of
// `out`: first across, then down, each output channel the integer average of the pixels from
// position - radius to position + radius, the window cut to the area. All four channels are
// averaged (callers that do not use the alpha simply ignore it).
void box_blur(const CgBuffer& from, const ImageArea& area, int radius, CgBuffer& out);

// Mosaic over the whole image, in place: blocks of max(block, 1) pixels on a grid with a
// boundary through the image's centre (width / 2, height / 2); each block, partial at the
// edges, takes the integer average colour of its pixels, each pixel keeping its alpha.
void mosaic(CgBuffer& image, int block);

// Pixel shuffle, in place: strength / 2 passes; pass k sweeps 2 x 2 blocks forward from k pixels
// in from the top-left corner, then backward from k pixels in from the bottom-right corner, and
// exchanges the four pixels of each block by one of the 24 orders of four, drawn at random.
void shuffle_pixels(CgBuffer& image, int strength, std::mt19937& random);

}  // namespace nv
