// The filters behind scale_image, each family in its own file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/image_scaling.h"

namespace nv {

// a / b rounded toward minus infinity (b > 0).
inline std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

void scale_bicubic(const CgBuffer& from, const ScaleSource& source, std::uint8_t* out, int out_width,
                   int out_height, std::size_t out_pitch);
void scale_bicubic_direct(const CgBuffer& from, const ScaleSource& source, std::uint8_t* out, int out_width,
                          int out_height, std::size_t out_pitch);

// Reductions by sampling: `samples` x `samples` samples per output pixel (2 or 4 each way),
// averaged; each a point sample, or a bilinear one.
void reduce_by_samples(const CgBuffer& from, const ScaleSource& source, int samples, bool bilinear,
                       std::uint8_t* out, int out_width, int out_height, std::size_t out_pitch);

}  // namespace nv
