// Rotating a whole image about its centre into a buffer of the same size.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/cg_buffer.h"

namespace nv {

enum class RotationSampling { nearest = 1, bilinear = 2 };

// Turns the image by `degrees` (taken modulo 360; positive turns clockwise on the screen) about
// its centre (width / 2, height / 2), writing width x height pixels at `out` with rows of
// `out_pitch` bytes. Each output pixel centre is followed back into the source in 16.16 fixed
// point; what comes from outside the source is transparent. At a multiple of 90 degrees the
// steps are whole pixels, so 0 and 360 copy the image exactly with either sampling.
void rotate_image(const CgBuffer& from, std::int64_t degrees, RotationSampling sampling, std::uint8_t* out,
                  std::size_t out_pitch);

}  // namespace nv
