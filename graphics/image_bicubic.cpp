// Bicubic scaling with the cubic convolution kernel, in its two forms: rows filtered across
// into bytes and then down (each pass rounded), or with the sums across kept whole until one
// rounding at the end, which equals weighing the 4 x 4 neighbours at once.
#include <algorithm>
#include <array>
#include <vector>

#include "graphics/image_scaling.h"
#include "graphics/scaling_filters.h"

namespace nv {

namespace {

struct Taps {
    std::array<std::int32_t, 4> index;   // source pixels, held inside the image
    std::array<std::int32_t, 4> weight;  // out of 256, summing to 256
};

std::vector<Taps> cubic_taps(PixelSpan span_100, int size, int count) {
    std::vector<Taps> taps(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
        const std::int64_t p = hundredth_position(span_100, k, count, size);
        const int i = static_cast<int>(p >> 8);
        const int f = static_cast<int>(p & 0xFF);
        Taps& t = taps[static_cast<std::size_t>(k)];
        t.weight = {cubic_weight(256 + f), cubic_weight(f), cubic_weight(256 - f), cubic_weight(512 - f)};
        // The kernel sums to one at every position; rounding may leave the sum a unit off,
        // which goes to the nearer of the two middle taps.
        const int sum = t.weight[0] + t.weight[1] + t.weight[2] + t.weight[3];
        t.weight[f < 128 ? 1 : 2] += 256 - sum;
        for (int j = 0; j < 4; ++j) t.index[static_cast<std::size_t>(j)] = std::clamp(i - 1 + j, 0, size - 1);
    }
    return taps;
}

inline std::uint8_t clamp_byte(std::int32_t v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

// Source rows filtered across, kept for the output rows that use them again; a row's slot is
// its number modulo 8, so the four consecutive rows one output row needs never collide.
template <class Cell>
class RowCache {
public:
    RowCache(const CgBuffer& from, const std::vector<Taps>& columns)
        : from_(from), columns_(columns), width_(columns.size()) {
        for (auto& slot : slots_) slot.assign(4 * width_, 0);
        tags_.fill(-1);
    }

    const Cell* row(int source_row) {
        const std::size_t slot = static_cast<std::size_t>(source_row) & 7;
        if (tags_[slot] != source_row) {
            fill(slots_[slot].data(), from_.row(source_row));
            tags_[slot] = source_row;
        }
        return slots_[slot].data();
    }

private:
    void fill(Cell* out, const std::uint8_t* in) const {
        for (std::size_t x = 0; x < width_; ++x) {
            const Taps& t = columns_[x];
            const std::uint8_t* p0 = in + 4 * static_cast<std::size_t>(t.index[0]);
            const std::uint8_t* p1 = in + 4 * static_cast<std::size_t>(t.index[1]);
            const std::uint8_t* p2 = in + 4 * static_cast<std::size_t>(t.index[2]);
            const std::uint8_t* p3 = in + 4 * static_cast<std::size_t>(t.index[3]);
            for (int c = 0; c < 4; ++c) {
                const std::int32_t sum = t.weight[0] * p0[c] + t.weight[1] * p1[c] + t.weight[2] * p2[c] + t.weight[3] * p3[c];
                if constexpr (sizeof(Cell) == 1) out[4 * x + c] = clamp_byte((sum + 128) >> 8);
                else out[4 * x + c] = sum;
            }
        }
    }

    const CgBuffer& from_;
    const std::vector<Taps>& columns_;
    std::size_t width_;
    std::array<std::vector<Cell>, 8> slots_;
    std::array<int, 8> tags_{};
};

// Cell is the across result: a byte (rounded at each pass) or the whole sum (rounded once,
// by `shift` bits at the end).
template <class Cell, int Shift>
void bicubic(const CgBuffer& from, const ScaleSource& source, std::uint8_t* out, int out_width, int out_height,
             std::size_t out_pitch) {
    const std::vector<Taps> columns = cubic_taps(source.columns_100, from.width, out_width);
    const std::vector<Taps> rows = cubic_taps(source.rows_100, from.height, out_height);
    RowCache<Cell> cache(from, columns);
    constexpr std::int32_t half = 1 << (Shift - 1);
    const std::size_t bytes = 4 * static_cast<std::size_t>(out_width);
    for (int y = 0; y < out_height; ++y) {
        const Taps& t = rows[static_cast<std::size_t>(y)];
        const Cell* r0 = cache.row(t.index[0]);
        const Cell* r1 = cache.row(t.index[1]);
        const Cell* r2 = cache.row(t.index[2]);
        const Cell* r3 = cache.row(t.index[3]);
        std::uint8_t* o = out + out_pitch * static_cast<std::size_t>(y);
        for (std::size_t i = 0; i < bytes; ++i) {
            const std::int32_t sum = t.weight[0] * r0[i] + t.weight[1] * r1[i] + t.weight[2] * r2[i] + t.weight[3] * r3[i];
            o[i] = clamp_byte((sum + half) >> Shift);
        }
    }
}

}  // namespace

int cubic_weight(int u) {
    const std::int64_t t = std::abs(u);
    std::int64_t k = 0;  // the kernel times 2^24
    if (t <= 256) k = 16777216 - 512 * t * t + t * t * t;
    else if (t <= 512) k = 67108864 - 524288 * t + 1280 * t * t - t * t * t;
    return static_cast<int>(floor_div(k + 32768, 65536));
}

void scale_bicubic(const CgBuffer& from, const ScaleSource& source, std::uint8_t* out, int out_width,
                   int out_height, std::size_t out_pitch) {
    bicubic<std::uint8_t, 8>(from, source, out, out_width, out_height, out_pitch);
}

void scale_bicubic_direct(const CgBuffer& from, const ScaleSource& source, std::uint8_t* out, int out_width,
                          int out_height, std::size_t out_pitch) {
    bicubic<std::int32_t, 16>(from, source, out, out_width, out_height, out_pitch);
}

}  // namespace nv
