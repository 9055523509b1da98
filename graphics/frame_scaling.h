// Scaling a finished frame to the window's output size, on the composition workers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "graphics/cg_buffer.h"

namespace nv {

class WorkerPool;

// Nearest neighbour: output column i takes source column (i * floor((sw << 16) / ow)) >> 16,
// rows alike; output pixels that fall outside the source are cleared to 0.
void scale_nearest(const std::unique_ptr<WorkerPool>& pool, const CgBuffer& from, std::uint8_t* out,
                   int out_width, int out_height, std::size_t out_pitch);

// Bilinear: output column k samples the source at k * 256 * (sw - 1) / (ow - 1) in 1/256
// pixel, with the fractional weight steepened to min(max((w - 128) * 1.25 + 128, 0), 255);
// each channel is blended across, then down. Reads the source buffer's slack row and pixel.
void scale_bilinear(const std::unique_ptr<WorkerPool>& pool, const CgBuffer& from, std::uint8_t* out,
                    int out_width, int out_height, std::size_t out_pitch);

// Box reduction by an integer factor (1..256): the output is floor(sw / factor) x
// floor(sh / factor) pixels, each the integer average of its factor x factor source block.
// Returns -1 (nothing written) for a factor out of range or an output that would be empty.
int reduce_by_box(const std::unique_ptr<WorkerPool>& pool, const CgBuffer& from, int factor, std::uint8_t* out,
                  std::size_t out_pitch);

}  // namespace nv
