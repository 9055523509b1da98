#include "graphics/frame_scaling.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "graphics/worker_pool.h"

namespace nv {

namespace {

std::vector<std::int32_t> nearest_map(int source, int output) {
    std::vector<std::int32_t> map(static_cast<std::size_t>(output));
    const std::int64_t step = (static_cast<std::int64_t>(source) << 16) / output;
    for (int i = 0; i < output; ++i) {
        const std::int64_t s = (i * step) >> 16;
        map[static_cast<std::size_t>(i)] = s < source ? static_cast<std::int32_t>(s) : -1;
    }
    return map;
}

// (w - 128) * 1.25 + 128 in whole numbers: the arithmetic shift rounds down like the
// truncation of the positive results does.
int steepen(int w) { return std::clamp(((w - 128) * 5 >> 2) + 128, 0, 255); }

std::vector<std::int32_t> bilinear_positions(int source, int output) {
    std::vector<std::int32_t> pos(static_cast<std::size_t>(output));
    const std::int64_t divisor = output > 1 ? output - 1 : 1;
    for (int k = 0; k < output; ++k) {
        const std::int64_t p = static_cast<std::int64_t>(k) * 256 * (source - 1) / divisor;
        pos[static_cast<std::size_t>(k)] = static_cast<std::int32_t>(((p >> 8) << 8) | steepen(static_cast<int>(p & 0xFF)));
    }
    return pos;
}

// A job reading `from` and writing rows of out_width pixels at `out`.
Job scaling_job(JobKind kind, const CgBuffer& from, std::uint8_t* out, int out_width, std::size_t out_pitch) {
    Job job;
    job.kind = kind;
    job.from = from.pixels.data();
    job.from_pitch = from.pitch();
    job.from_width = from.width;
    job.from_height = from.height;
    job.out = out;
    job.out_pitch = out_pitch;
    job.out_width = out_width;
    return job;
}

}  // namespace

void scale_nearest(const std::unique_ptr<WorkerPool>& pool, const CgBuffer& from, std::uint8_t* out,
                   int out_width, int out_height, std::size_t out_pitch) {
    if (out_width <= 0 || out_height <= 0 || from.width <= 0 || from.height <= 0) return;
    const std::vector<std::int32_t> rows = nearest_map(from.height, out_height);
    const std::vector<std::int32_t> columns = nearest_map(from.width, out_width);
    // The rows that map inside the source come first; the rest are cleared.
    const int last = static_cast<int>(std::find(rows.begin(), rows.end(), -1) - rows.begin());
    for (int r = last; r < out_height; ++r) std::memset(out + out_pitch * static_cast<std::size_t>(r), 0, 4 * static_cast<std::size_t>(out_width));
    Job job = scaling_job(JobKind::scale_nearest, from, out, out_width, out_pitch);
    job.row_map = rows.data();
    job.column_map = columns.data();
    run_job(pool, job, 0, last);
}

void scale_bilinear(const std::unique_ptr<WorkerPool>& pool, const CgBuffer& from, std::uint8_t* out,
                    int out_width, int out_height, std::size_t out_pitch) {
    if (out_width <= 0 || out_height <= 0 || from.width <= 0 || from.height <= 0) return;
    const std::vector<std::int32_t> rows = bilinear_positions(from.height, out_height);
    const std::vector<std::int32_t> columns = bilinear_positions(from.width, out_width);
    Job job = scaling_job(JobKind::scale_bilinear, from, out, out_width, out_pitch);
    job.row_pos = rows.data();
    job.column_pos = columns.data();
    run_job(pool, job, 0, out_height);
}

int reduce_by_box(const std::unique_ptr<WorkerPool>& pool, const CgBuffer& from, int factor, std::uint8_t* out,
                  std::size_t out_pitch) {
    // 256 x 256 x 255 still fits the int sums of a block.
    if (factor < 1 || factor > 256) return -1;
    const int out_width = from.width / factor;
    const int out_height = from.height / factor;
    if (out_width <= 0 || out_height <= 0) return -1;
    Job job = scaling_job(JobKind::reduce_box, from, out, out_width, out_pitch);
    job.factor = factor;
    run_job(pool, job, 0, out_height);
    return 0;
}

}  // namespace nv
