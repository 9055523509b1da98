// Box blur in two passes with running sums, so each pixel costs the same whatever the radius.
#include <algorithm>
#include <cstring>
#include <vector>

#include "graphics/image_effects.h"

namespace nv {

namespace {

// One row across: each output pixel the average of the input pixels within `radius`, the
// window cut to the row.
void blur_row(const std::uint8_t* in, std::uint8_t* out, int width, int radius) {
    int sum[4] = {0, 0, 0, 0};
    const int first_end = std::min(radius, width - 1);
    for (int x = 0; x <= first_end; ++x)
        for (int c = 0; c < 4; ++c) sum[c] += in[4 * x + c];
    for (int x = 0; x < width; ++x) {
        const int count = std::min(x + radius, width - 1) - std::max(x - radius, 0) + 1;
        for (int c = 0; c < 4; ++c) out[4 * x + c] = static_cast<std::uint8_t>(sum[c] / count);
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
    const int r = std::max(radius, 1);
    const int w = area.width(), h = area.height();
    const std::size_t row_bytes = 4 * static_cast<std::size_t>(w);
    std::vector<std::uint8_t> across(row_bytes * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) {
        blur_row(from.row(area.y0 + y) + 4 * static_cast<std::size_t>(area.x0), across.data() + row_bytes * static_cast<std::size_t>(y), w, r);
    }
    // Down: running sums of whole rows, one entry per byte of a row.
    std::vector<int> sum(row_bytes, 0);
    const auto row = [&](int y) { return across.data() + row_bytes * static_cast<std::size_t>(y); };
    for (int y = 0; y <= std::min(r, h - 1); ++y) {
        const std::uint8_t* in = row(y);
        for (std::size_t i = 0; i < row_bytes; ++i) sum[i] += in[i];
    }
    for (int y = 0; y < h; ++y) {
        const int count = std::min(y + r, h - 1) - std::max(y - r, 0) + 1;
        std::uint8_t* o = out.row(y);
        for (std::size_t i = 0; i < row_bytes; ++i) o[i] = static_cast<std::uint8_t>(sum[i] / count);
        const int enter = y + r + 1, leave = y - r;
        if (enter < h) {
            const std::uint8_t* in = row(enter);
            for (std::size_t i = 0; i < row_bytes; ++i) sum[i] += in[i];
        }
        if (leave >= 0) {
            const std::uint8_t* in = row(leave);
            for (std::size_t i = 0; i < row_bytes; ++i) sum[i] -= in[i];
        }
    }
}

}  // namespace nv
