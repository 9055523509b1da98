// The row work of composition and presentation, as jobs the worker pool splits by rows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/pixel_routines.h"

namespace nv {

struct LayerRecord;
class CompositionBatch;

enum class JobKind : int {
    clear_rows = 1,       // composition: zero the rows of a run (a folder without a back layer)
    layer_bands = 2,      // composition: a worker's share of a CompositionBatch
    scale_nearest = 11,   // presentation: nearest-neighbour scaling of output rows
    scale_bilinear = 21,  // presentation: bilinear scaling of output rows
    reduce_box = 41,      // box-average reduction by an integer factor (image processing)
    blend_opaque = 101,   // a child without alpha, unmasked
    blend_opaque_masked = 102,
    blend_alpha = 103,    // a child with alpha, unmasked
    blend_alpha_masked = 104,
};

// Everything one job needs; each worker gets a copy with its own row range.
struct Job {
    JobKind kind = JobKind::blend_opaque;
    int first_row = 0;  // rows [first_row, end_row) of the run
    int end_row = 0;

    // Blend kinds: row r goes from src + r * src_pitch to dst + r * dst_pitch (mask alike).
    std::uint8_t* dst = nullptr;
    std::size_t dst_pitch = 0;
    const std::uint8_t* src = nullptr;
    std::size_t src_pitch = 0;
    const std::uint8_t* mask = nullptr;
    std::size_t mask_pitch = 0;
    std::size_t bytes = 0;                   // 4 x the run's width
    const LayerRecord* source = nullptr;     // opacity, progress and softness are read per row
    int blend_mode = 0;
    const BlendRoutineTables* tables = nullptr;
    const std::int32_t* ramp = nullptr;      // the mask ramp, for the masked kinds
    FillZeroRow fill_zero = nullptr;         // clear kind
    CompositionBatch* batch = nullptr;       // layer bands kind

    // Scaling kinds: output row r of `out` from the source buffer.
    const std::uint8_t* from = nullptr;
    std::size_t from_pitch = 0;
    int from_width = 0;
    int from_height = 0;
    std::uint8_t* out = nullptr;
    std::size_t out_pitch = 0;
    int out_width = 0;
    const std::int32_t* row_map = nullptr;     // nearest: source row per output row
    const std::int32_t* column_map = nullptr;  // nearest: source column per output column
    const std::int32_t* row_pos = nullptr;     // bilinear: source row << 8 | weight per output row
    const std::int32_t* column_pos = nullptr;  // bilinear: source column << 8 | weight
    CrossFadeRow cross_fade = nullptr;         // bilinear: the step down, when given
    int factor = 1;                            // box reduction: source pixels per output pixel, each way
    BoxAverageRow box_average = nullptr;       // box reduction by 2: the 2 x 2 average row routine
};

// Runs the rows [job.first_row, job.end_row) of a job on the calling thread. Unknown kinds do
// nothing.
void run_job_rows(const Job& job);

}  // namespace nv
