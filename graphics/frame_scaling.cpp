/*
 * Scales and reduces CG buffers into rows the caller owns: nearest-neighbour, bilinear and integer
 * box reduction, each over the whole image or over a rectangle that may reach outside it. The area
 * functions build per-output-index maps or positions on the calling thread and zero the output
 * that falls outside the source. They hand the remaining rows as a Job to run_job, where the row
 * kinds of composition_jobs do the pixel work. The whole-image functions pass the image's own span
 * to the area functions, and scale_whole_multiple copies pixels itself without workers.
 */
#include "graphics/frame_scaling.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "graphics/scaling_filters.h"
#include "graphics/worker_pool.h"

namespace nv {

namespace {

// Rectangles given by scripts are held to a range in which every product below fits 64 bits;
// anything further out lies wholly outside an image of at most 8192 pixels anyway.
constexpr std::int64_t pixel_reach = std::int64_t{1} << 30;
// Hundredth-of-a-pixel spans get their own, wider reach, since they are 100 times the pixel values
// they stand for.
constexpr std::int64_t hundredth_reach = std::int64_t{1} << 31;

PixelSpan held(PixelSpan s, std::int64_t reach) {
    return {std::clamp(s.first, -reach, reach), std::clamp(s.last, -reach, reach)};
}

// Source index per output index, -1 where it falls outside 0..size - 1.
std::vector<std::int32_t> nearest_map(PixelSpan span, int size, int output) {
    // Entries start at -1, so an empty or reversed span leaves every output index outside the
    // source.
    std::vector<std::int32_t> map(static_cast<std::size_t>(output), -1);
    const std::int64_t length = span.last - span.first + 1;
    if (length <= 0) return map;
    // The step is source pixels per output pixel in 16.16 fixed point: a 100-pixel span over 50
    // outputs gives 131072, so output 1 reads span.first + 2.
    const std::int64_t step = (length << 16) / output;
    for (int i = 0; i < output; ++i) {
        // The step is never negative, so the map rises with i and the indices inside 0..size - 1
        // form one unbroken run, which scale_area_nearest relies on.
        const std::int64_t s = span.first + ((i * step) >> 16);
        if (s >= 0 && s < size) map[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(s);
    }
    return map;
}

std::vector<std::int32_t> bilinear_positions(PixelSpan span_100, int size, int output) {
    std::vector<std::int32_t> pos(static_cast<std::size_t>(output));
    for (int k = 0; k < output; ++k) {
        // Each entry keeps the source index in its upper bits and puts the steepened weight in the
        // low byte, in place of the plain fraction.
        const std::int64_t p = hundredth_position(span_100, k, output, size);
        pos[static_cast<std::size_t>(k)] = static_cast<std::int32_t>(((p >> 8) << 8) | steepened_weight(static_cast<int>(p & 0xFF)));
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

void clear_rows(std::uint8_t* out, std::size_t pitch, int first, int end, int width) {
    for (int r = first; r < end; ++r) std::memset(out + pitch * static_cast<std::size_t>(r), 0, 4 * static_cast<std::size_t>(width));
}

bool usable(const CgBuffer& from, int out_width, int out_height) {
    return out_width > 0 && out_height > 0 && from.width > 0 && from.height > 0 && !from.pixels.empty();
}

}  // namespace

// Weights near 0 or 255 snap to the edge pixel: 64 becomes 48, 25 becomes 0 and 255 becomes 255.
int steepened_weight(int w) {
    // (w - 128) * 1.25 + 128 in whole numbers: the arithmetic shift rounds down like the
    // truncation of the positive results does.
    return std::clamp(((w - 128) * 5 >> 2) + 128, 0, 255);
}

std::int64_t hundredth_position(PixelSpan span_100, int k, int count, int size) {
    const PixelSpan s = held(span_100, hundredth_reach);
    const std::int64_t intervals = count > 1 ? count - 1 : 1;
    // This is 256 x (first + k x (last - first) / intervals) / 100, floored. For a span of 0..900
    // over 4 outputs, k = 1 gives 768: pixel 3, weight 0.
    const std::int64_t p = floor_div(s.first * 256 * intervals + static_cast<std::int64_t>(k) * 256 * (s.last - s.first),
                                     100 * intervals);
    // The clamp keeps the upper index within the image. At the last pixel the weight is 0, so the
    // pixel after it adds nothing.
    return std::clamp<std::int64_t>(p, 0, (static_cast<std::int64_t>(size) - 1) * 256);
}

void scale_area_nearest(const std::unique_ptr<WorkerPool>& pool, const CgBuffer& from, PixelSpan columns,
                        PixelSpan rows, std::uint8_t* out, int out_width, int out_height, std::size_t out_pitch) {
    if (out_width <= 0 || out_height <= 0) return;
    // A source without pixels gives black, transparent output rather than leaving the rows
    // untouched.
    if (!usable(from, out_width, out_height)) return clear_rows(out, out_pitch, 0, out_height, out_width);
    const std::vector<std::int32_t> row_map = nearest_map(held(rows, pixel_reach), from.height, out_height);
    const std::vector<std::int32_t> column_map = nearest_map(held(columns, pixel_reach), from.width, out_width);
    // The rows that map inside the source are one run; the rows around it are cleared.
    const auto inside = [](std::int32_t s) { return s >= 0; };
    // When no row maps inside, first and last both equal out_height, so the whole output is
    // cleared and the job gets no rows.
    const int first = static_cast<int>(std::find_if(row_map.begin(), row_map.end(), inside) - row_map.begin());
    const int last = static_cast<int>(std::find_if_not(row_map.begin() + first, row_map.end(), inside) - row_map.begin());
    clear_rows(out, out_pitch, 0, first, out_width);
    clear_rows(out, out_pitch, last, out_height, out_width);
    Job job = scaling_job(JobKind::scale_nearest, from, out, out_width, out_pitch);
    job.row_map = row_map.data();
    job.column_map = column_map.data();
    // The job points into the local maps, so its rows must be done before this function returns.
    run_job(pool, job, first, last);
}

void scale_area_bilinear(const std::unique_ptr<WorkerPool>& pool, CrossFadeRow cross_fade, const CgBuffer& from,
                         PixelSpan columns_100, PixelSpan rows_100, std::uint8_t* out, int out_width, int out_height,
                         std::size_t out_pitch) {
    if (out_width <= 0 || out_height <= 0) return;
    // Bilinear positions are clamped into the image, so every output row samples real pixels and
    // nothing is cleared around them.
    if (!usable(from, out_width, out_height)) return clear_rows(out, out_pitch, 0, out_height, out_width);
    const std::vector<std::int32_t> rows = bilinear_positions(rows_100, from.height, out_height);
    const std::vector<std::int32_t> columns = bilinear_positions(columns_100, from.width, out_width);
    Job job = scaling_job(JobKind::scale_bilinear, from, out, out_width, out_pitch);
    job.row_pos = rows.data();
    job.column_pos = columns.data();
    job.cross_fade = cross_fade;
    run_job(pool, job, 0, out_height);
}

void reduce_area_by_box(const std::unique_ptr<WorkerPool>& pool, BoxAverageRow box_average, const CgBuffer& from,
                        std::int64_t x0, std::int64_t y0, int factor, std::uint8_t* out, int out_width,
                        int out_height, std::size_t out_pitch) {
    if (out_width <= 0 || out_height <= 0) return;
    // A factor of 256 is the largest whose block sums still fit an int (see reduce_by_box).
    const std::int64_t f = std::clamp(factor, 1, 256);
    x0 = std::clamp(x0, -pixel_reach, pixel_reach);
    y0 = std::clamp(y0, -pixel_reach, pixel_reach);
    // The output indices whose blocks lie wholly inside the image: [first, end) each way.
    const auto inside = [f](std::int64_t origin, int size, int count, int& first, int& end) {
        // lo is the first block starting at or after pixel 0 and hi is the first block ending past
        // the image. With origin -3, factor 2 and size 10 this gives blocks [2, 6).
        const std::int64_t lo = std::max<std::int64_t>(0, floor_div(-origin + f - 1, f));
        const std::int64_t hi = std::min<std::int64_t>(count, floor_div(size - origin, f));
        first = static_cast<int>(std::min<std::int64_t>(lo, count));
        end = static_cast<int>(std::max<std::int64_t>(hi, first));
    };
    int cx0 = 0, cx1 = 0, ry0 = 0, ry1 = 0;
    inside(x0, from.pixels.empty() ? 0 : from.width, out_width, cx0, cx1);
    inside(y0, from.pixels.empty() ? 0 : from.height, out_height, ry0, ry1);
    // When no whole block lies inside, the output is all zeros.
    if (cx1 <= cx0 || ry1 <= ry0) return clear_rows(out, out_pitch, 0, out_height, out_width);
    clear_rows(out, out_pitch, 0, ry0, out_width);
    clear_rows(out, out_pitch, ry1, out_height, out_width);
    for (int r = ry0; r < ry1; ++r) {
        std::uint8_t* row = out + out_pitch * static_cast<std::size_t>(r);
        // Within the inside rows, the columns left and right of the inside blocks are zeroed as
        // well.
        std::memset(row, 0, 4 * static_cast<std::size_t>(cx0));
        std::memset(row + 4 * static_cast<std::size_t>(cx1), 0, 4 * static_cast<std::size_t>(out_width - cx1));
    }
    // The job's row 0 is output row ry0, and its blocks start at the first one inside.
    std::uint8_t* first_out = out + out_pitch * static_cast<std::size_t>(ry0) + 4 * static_cast<std::size_t>(cx0);
    Job job = scaling_job(JobKind::reduce_box, from, first_out, cx1 - cx0, out_pitch);
    job.from = from.row(static_cast<int>(y0 + ry0 * f)) + 4 * static_cast<std::size_t>(x0 + cx0 * f);
    job.factor = static_cast<int>(f);
    // Only a factor of 2 has a row routine. Otherwise box_average stays null and the job averages
    // blocks pixel by pixel.
    job.box_average = f == 2 ? box_average : nullptr;
    run_job(pool, job, 0, ry1 - ry0);
}

void scale_nearest(const std::unique_ptr<WorkerPool>& pool, const CgBuffer& from, std::uint8_t* out,
                   int out_width, int out_height, std::size_t out_pitch) {
    if (!usable(from, out_width, out_height)) return;
    // The span runs from pixel 0 to the last pixel, so the first and last output indices both map
    // inside the image.
    scale_area_nearest(pool, from, {0, from.width - 1}, {0, from.height - 1}, out, out_width, out_height, out_pitch);
}

void scale_bilinear(const std::unique_ptr<WorkerPool>& pool, CrossFadeRow cross_fade, const CgBuffer& from,
                    std::uint8_t* out, int out_width, int out_height, std::size_t out_pitch) {
    if (!usable(from, out_width, out_height)) return;
    // The span is given in hundredths, from 0 to (size - 1) x 100, so the first output samples
    // pixel 0 and the last samples the final pixel exactly.
    scale_area_bilinear(pool, cross_fade, from, {0, (from.width - 1) * 100LL}, {0, (from.height - 1) * 100LL}, out, out_width,
                        out_height, out_pitch);
}

int reduce_by_box(const std::unique_ptr<WorkerPool>& pool, const CgBuffer& from, int factor, std::uint8_t* out,
                  std::size_t out_pitch) {
    // 256 x 256 x 255 still fits the int sums of a block.
    if (factor < 1 || factor > 256) return -1;
    // Sizes are rounded down: a width of 10 with factor 3 gives 3 columns, and the last source
    // column is not read.
    const int out_width = from.width / factor;
    const int out_height = from.height / factor;
    if (out_width <= 0 || out_height <= 0) return -1;
    // With a null row routine every factor takes the generic block loop, including 2.
    reduce_area_by_box(pool, nullptr, from, 0, 0, factor, out, out_width, out_height, out_pitch);
    return 0;
}

void scale_whole_multiple(const CgBuffer& from, int factor, std::uint8_t* out, std::size_t out_pitch) {
    if (factor < 1) return;
    // The output must hold width x factor columns and height x factor rows at out_pitch.
    const std::size_t row_bytes = 4 * static_cast<std::size_t>(from.width) * static_cast<std::size_t>(factor);
    for (int y = 0; y < from.height; ++y) {
        const std::uint8_t* source = from.row(y);
        // Source row y becomes the band of factor output rows starting at y x factor.
        std::uint8_t* first = out + static_cast<std::size_t>(y) * static_cast<std::size_t>(factor) * out_pitch;
        std::uint8_t* to = first;
        for (int x = 0; x < from.width; ++x, source += 4) {
            for (int k = 0; k < factor; ++k, to += 4) std::memcpy(to, source, 4);
        }
        // The other rows of the band are copies of the first.
        for (int k = 1; k < factor; ++k) std::memcpy(first + static_cast<std::size_t>(k) * out_pitch, first, row_bytes);
    }
}

}  // namespace nv
