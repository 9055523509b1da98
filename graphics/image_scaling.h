// The scaling filters of the image-processing command: a source rectangle of a layer resampled
// to a new size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "graphics/frame_scaling.h"

namespace nv {

enum class ScaleFilter {
    nearest,            // as the presentation's nearest neighbour, over whole pixels
    bilinear,           // as the presentation's steepened bilinear
    bicubic,            // cubic convolution, across into bytes, then down
    bicubic_direct,     // cubic convolution over the 4 x 4 neighbours at once
    reduce_bilinear,    // 2 x 2 bilinear samples per output pixel, averaged
    reduce_points_4x4,  // 4 x 4 point samples per output pixel, averaged
    reduce_points_2x2,  // 2 x 2 point samples per output pixel, averaged
    reduce_box,         // integer-factor box average, on the workers
};

// The source rectangle, corners inclusive and not cut to the image: whole pixels for nearest
// neighbour, hundredths of a pixel for the other filters.
struct ScaleSource {
    PixelSpan columns;
    PixelSpan rows;
    PixelSpan columns_100;
    PixelSpan rows_100;
};

// Resamples the source rectangle of `from` (which must have pixels) to out_width x out_height
// pixels at `out`, rows of out_pitch bytes.
void scale_image(const std::unique_ptr<WorkerPool>& pool, const PixelRoutines& routines, ScaleFilter filter,
                 const CgBuffer& from, const ScaleSource& source, std::uint8_t* out, int out_width, int out_height,
                 std::size_t out_pitch);

// The cubic convolution kernel k(t) = 1 - 2t^2 + |t|^3 (|t| <= 1), 4 - 8|t| + 5t^2 - |t|^3
// (1 < |t| <= 2), 0 beyond, at t = u / 256, scaled by 256 and rounded to nearest.
int cubic_weight(int u);

}  // namespace nv
