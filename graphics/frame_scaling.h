// Scaling images on the composition workers: a finished frame to the window's output size, and
// an area of a layer for the image-processing command (job kinds 11, 21 and 41).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "graphics/cg_buffer.h"
#include "graphics/pixel_routines.h"

namespace nv {

class WorkerPool;

// Nearest neighbour: output column i takes source column (i * floor((sw << 16) / ow)) >> 16,
// rows alike; output pixels that fall outside the source are cleared to 0.
void scale_nearest(const std::unique_ptr<WorkerPool>& pool, const CgBuffer& from, std::uint8_t* out,
                   int out_width, int out_height, std::size_t out_pitch);

// Bilinear: output column k samples the source at k * 256 * (sw - 1) / (ow - 1) in 1/256
// pixel, with the fractional weight steepened to min(max((w - 128) * 1.25 + 128, 0), 255);
// each channel is blended across, then down. Reads the source buffer's slack pixel. The step
// down goes through the cross-fade row routine when `cross_fade` is given.
void scale_bilinear(const std::unique_ptr<WorkerPool>& pool, CrossFadeRow cross_fade, const CgBuffer& from,
                    std::uint8_t* out, int out_width, int out_height, std::size_t out_pitch);

// Whole multiples: every source pixel becomes factor x factor output pixels (the output is
// sw * factor x sh * factor), for pixel art shown at an exact size.
void scale_whole_multiple(const CgBuffer& from, int factor, std::uint8_t* out, std::size_t out_pitch);

// Box reduction by an integer factor (1..256): the output is floor(sw / factor) x
// floor(sh / factor) pixels, each the integer average of its factor x factor source block.
// Returns -1 (nothing written) for a factor out of range or an output that would be empty.
int reduce_by_box(const std::unique_ptr<WorkerPool>& pool, const CgBuffer& from, int factor, std::uint8_t* out,
                  std::size_t out_pitch);

// The same filters over a source rectangle that need not lie inside the image. Corners are
// inclusive, in whole pixels for nearest neighbour and in hundredths of a pixel for bilinear.
struct PixelSpan {
    std::int64_t first = 0;
    std::int64_t last = 0;
};

// Nearest neighbour of columns first..last and rows alike: output column i takes source column
// first + ((i * floor((span << 16) / ow)) >> 16); pixels from outside the image are cleared to 0.
void scale_area_nearest(const std::unique_ptr<WorkerPool>& pool, const CgBuffer& from, PixelSpan columns,
                        PixelSpan rows, std::uint8_t* out, int out_width, int out_height, std::size_t out_pitch);

// Steepened bilinear between the hundredth positions first..last: output column k samples
// first + k * (last - first) / (ow - 1), taken to 1/256 pixel and held inside the image.
void scale_area_bilinear(const std::unique_ptr<WorkerPool>& pool, CrossFadeRow cross_fade, const CgBuffer& from,
                         PixelSpan columns_100, PixelSpan rows_100, std::uint8_t* out, int out_width, int out_height,
                         std::size_t out_pitch);

// Box reduction of the blocks whose top-left source pixel is (x0 + i * factor, y0 + j * factor):
// out_width x out_height output pixels, each the integer average of its block; pixels whose
// block does not lie wholly inside the image are cleared to 0. A factor of 2 goes through the
// 2 x 2 average row routine when `box_average` is given.
void reduce_area_by_box(const std::unique_ptr<WorkerPool>& pool, BoxAverageRow box_average, const CgBuffer& from,
                        std::int64_t x0, std::int64_t y0, int factor, std::uint8_t* out, int out_width,
                        int out_height, std::size_t out_pitch);

// Source positions of a scaling, in 1/256 pixel: output k of `count` between the hundredth
// positions first..last (the first when count is 1), rounded down and held within
// 0..(size - 1) * 256.
std::int64_t hundredth_position(PixelSpan span_100, int k, int count, int size);

// The bilinear weight of the right (lower) neighbour steepened around the middle:
// min(max((w - 128) * 1.25 + 128, 0), 255).
int steepened_weight(int w);

}  // namespace nv
