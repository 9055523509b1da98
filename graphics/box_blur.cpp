// Box blur in two passes with running sums, so each pixel costs the same whatever the radius.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "graphics/image_effects.h"

namespace nv {

namespace {

constexpr int max_window = 2 * max_blur_radius + 1;

// floor(x / n) for the sums of a window, as (x * m) >> 31 with m = ceil(2^31 / n): with
// m n = 2^31 + e (e < n), the product is exact while x e < 2^31, which holds for every sum here
// (below 2^17, with n at most 513). A division per byte would cost most of the blur.
struct Reciprocals {
    std::array<std::uint32_t, max_window + 1> m{};
    Reciprocals() {
        for (std::uint64_t n = 1; n <= max_window; ++n) m[n] = static_cast<std::uint32_t>(((std::uint64_t{1} << 31) + n - 1) / n);
    }
};

const Reciprocals& reciprocals() {
    static const Reciprocals r;
    return r;
}

inline std::uint8_t divided(std::uint32_t x, std::uint32_t m) {
    return static_cast<std::uint8_t>((static_cast<std::uint64_t>(x) * m) >> 31);
}

// One row across: each output pixel the average of the input pixels within `radius`, the
// window cut to the row.
void blur_row(const std::uint8_t* in, std::uint8_t* out, int width, int radius) {
    const auto& m = reciprocals().m;
    std::uint32_t sum[4] = {0, 0, 0, 0};
    const int first_end = std::min(radius, width - 1);
    for (int x = 0; x <= first_end; ++x)
        for (int c = 0; c < 4; ++c) sum[c] += in[4 * x + c];
    for (int x = 0; x < width; ++x) {
        const std::uint32_t reciprocal = m[static_cast<std::size_t>(std::min(x + radius, width - 1) - std::max(x - radius, 0) + 1)];
        for (int c = 0; c < 4; ++c) out[4 * x + c] = divided(sum[c], reciprocal);
        const int enter = x + radius + 1, leave = x - radius;
        if (enter < width)
            for (int c = 0; c < 4; ++c) sum[c] += in[4 * enter + c];
        if (leave >= 0)
            for (int c = 0; c < 4; ++c) sum[c] -= in[4 * leave + c];
    }
}

}  // namespace

void box_blur(const CgBuffer& from, const ImageArea& area, int radius, CgBuffer& out) {
    if (area.empty()) return;
    // The command allows radii up to 256; windows stay within the reciprocals' exact range.
    const int r = std::clamp(radius, 1, max_blur_radius);
    const int w = area.width(), h = area.height();
    const std::size_t row_bytes = 4 * static_cast<std::size_t>(w);
    std::vector<std::uint8_t> across(row_bytes * static_cast<std::size_t>(h));
    const auto row = [&](int y) { return across.data() + row_bytes * static_cast<std::size_t>(y); };
    for (int y = 0; y < h; ++y) blur_row(from.row(area.y0 + y) + 4 * static_cast<std::size_t>(area.x0), row(y), w, r);

    // Down: running sums of whole rows, one entry per byte of a row; a row that does not enter
    // or leave the window is a row of zeros, which keeps the loop below one plain pass.
    const std::vector<std::uint8_t> zeros(row_bytes, 0);
    std::vector<std::uint32_t> sum(row_bytes, 0);
    for (int y = 0; y <= std::min(r, h - 1); ++y) {
        const std::uint8_t* in = row(y);
        for (std::size_t i = 0; i < row_bytes; ++i) sum[i] += in[i];
    }
    const auto& m = reciprocals().m;
    for (int y = 0; y < h; ++y) {
        const std::uint32_t reciprocal = m[static_cast<std::size_t>(std::min(y + r, h - 1) - std::max(y - r, 0) + 1)];
        const std::uint8_t* enter = y + r + 1 < h ? row(y + r + 1) : zeros.data();
        const std::uint8_t* leave = y - r >= 0 ? row(y - r) : zeros.data();
        std::uint8_t* o = out.row(y);
        std::uint32_t* s = sum.data();
        for (std::size_t i = 0; i < row_bytes; ++i) {
            o[i] = divided(s[i], reciprocal);
            s[i] = s[i] + enter[i] - leave[i];
        }
    }
}

}  // namespace nv
