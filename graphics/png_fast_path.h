// The PNG reader's own path for the files games mostly ship: 8-bit grey, grey with alpha, RGB or
// RGBA, not interlaced, with nothing that changes how libpng shows the pixels (no transparency
// colour, no gamma), and whole (every check value right, the image data in one run of chunks,
// the end chunk last). It inflates with libdeflate and restores the rows itself, giving the
// bytes libpng gives.
#pragma once

#include <string_view>

#include "graphics/image_decoders.h"

namespace nv {

// Decodes `file` when it is such a plain file and gives true with `result` set: 0, or -1 when
// the pixel buffer could not be had (reported as for any decoder). Gives false, with nothing
// reported and the image left empty, for every other file, damaged ones included: the general
// readers then decide about it and report what they find.
bool decode_plain_png(FileBytes file, LayerImage& image, std::string_view name, int& result);

}  // namespace nv
