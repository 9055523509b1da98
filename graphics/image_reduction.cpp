// Reductions by supersampling: each output pixel stands for a stretch of the source rectangle,
// sampled n x n times at the centres of an even grid over it and averaged.
#include <algorithm>
#include <vector>

#include "graphics/scaling_filters.h"

namespace nv {

namespace {

struct Sample {
    std::int32_t index;   // source pixel
    std::int32_t next;    // its right (lower) neighbour, held inside the image
    std::int32_t weight;  // of the neighbour, out of 256; 0 for point samples
};

// n samples per output pixel along one axis, over the area from the left edge of the first
// pixel to the right edge of the last (in 1/256 pixel).
std::vector<Sample> samples_along(PixelSpan span_100, int size, int count, int n, bool bilinear) {
    const std::int64_t reach = std::int64_t{1} << 31;
    const std::int64_t first = std::clamp(span_100.first, -reach, reach);
    const std::int64_t last = std::clamp(span_100.last, -reach, reach);
    const std::int64_t start = floor_div(first * 256, 100);
    const std::int64_t length = floor_div((last + 100) * 256, 100) - start;
    std::vector<Sample> out(static_cast<std::size_t>(count) * static_cast<std::size_t>(n));
    for (int k = 0; k < count; ++k) {
        for (int j = 0; j < n; ++j) {
            const std::int64_t step = static_cast<std::int64_t>(k) * n + j;
            const std::int64_t p = start + floor_div((2 * step + 1) * length, 2 * static_cast<std::int64_t>(n) * count);
            Sample& s = out[static_cast<std::size_t>(step)];
            if (!bilinear) {
                s.index = static_cast<std::int32_t>(std::clamp<std::int64_t>(floor_div(p, 256), 0, size - 1));
                s.next = s.index;
                s.weight = 0;
                continue;
            }
            // Bilinear samples are taken between pixel centres, half a pixel in.
            const std::int64_t q = std::clamp<std::int64_t>(p - 128, 0, (static_cast<std::int64_t>(size) - 1) * 256);
            s.index = static_cast<std::int32_t>(q >> 8);
            s.weight = static_cast<std::int32_t>(q & 0xFF);
            s.next = std::min(s.index + 1, size - 1);
        }
    }
    return out;
}

inline int lerp(int a, int b, int w) { return a + (((b - a) * w) >> 8); }

}  // namespace

void reduce_by_samples(const CgBuffer& from, const ScaleSource& source, int samples, bool bilinear,
                       std::uint8_t* out, int out_width, int out_height, std::size_t out_pitch) {
    const int n = samples;
    const std::vector<Sample> columns = samples_along(source.columns_100, from.width, out_width, n, bilinear);
    const std::vector<Sample> rows = samples_along(source.rows_100, from.height, out_height, n, bilinear);
    const int count = n * n;
    for (int y = 0; y < out_height; ++y) {
        std::uint8_t* o = out + out_pitch * static_cast<std::size_t>(y);
        const Sample* row_samples = rows.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(n);
        for (int x = 0; x < out_width; ++x) {
            const Sample* column_samples = columns.data() + static_cast<std::size_t>(x) * static_cast<std::size_t>(n);
            int sum[4] = {0, 0, 0, 0};
            for (int sy = 0; sy < n; ++sy) {
                const Sample& r = row_samples[sy];
                const std::uint8_t* top = from.row(r.index);
                if (!bilinear) {
                    // Point samples read their pixel alone.
                    for (int sx = 0; sx < n; ++sx) {
                        const std::uint8_t* p = top + 4 * static_cast<std::size_t>(column_samples[sx].index);
                        for (int ch = 0; ch < 4; ++ch) sum[ch] += p[ch];
                    }
                    continue;
                }
                const std::uint8_t* bottom = from.row(r.next);
                for (int sx = 0; sx < n; ++sx) {
                    const Sample& c = column_samples[sx];
                    const std::size_t a = 4 * static_cast<std::size_t>(c.index), b = 4 * static_cast<std::size_t>(c.next);
                    for (int ch = 0; ch < 4; ++ch) {
                        sum[ch] += lerp(lerp(top[a + ch], top[b + ch], c.weight), lerp(bottom[a + ch], bottom[b + ch], c.weight), r.weight);
                    }
                }
            }
            // n x n is 4 or 16: the average is a shift.
            const int shift = count == 16 ? 4 : 2;
            for (int ch = 0; ch < 4; ++ch) o[4 * x + ch] = static_cast<std::uint8_t>(sum[ch] >> shift);
        }
    }
}

}  // namespace nv
