// Mosaic and pixel shuffle.
#include "graphics/image_effects.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace nv {

namespace {

// The first block boundary at or before 0 on a grid that has one at `centre`.
int grid_start(int centre, int block) {
    const int offset = centre % block;
    return offset == 0 ? 0 : offset - block;
}

// The 24 orders of four items, in lexicographic order.
constexpr std::array<std::array<std::uint8_t, 4>, 24> orders_of_four() {
    std::array<std::array<std::uint8_t, 4>, 24> table{};
    std::array<std::uint8_t, 4> p{0, 1, 2, 3};
    for (auto& entry : table) {
        entry = p;
        // Next permutation, by hand: constexpr and free of <algorithm>'s requirements.
        int i = 2;
        while (i >= 0 && p[static_cast<std::size_t>(i)] > p[static_cast<std::size_t>(i) + 1]) --i;
        if (i < 0) break;
        int j = 3;
        while (p[static_cast<std::size_t>(j)] < p[static_cast<std::size_t>(i)]) --j;
        std::swap(p[static_cast<std::size_t>(i)], p[static_cast<std::size_t>(j)]);
        std::reverse(p.begin() + i + 1, p.end());
    }
    return table;
}

constexpr auto orders = orders_of_four();

// Exchanges the four pixels of the 2 x 2 block whose top-left pixel is (x, y).
void shuffle_block(CgBuffer& image, int x, int y, std::mt19937& random) {
    std::uint8_t* cells[4] = {image.row(y) + 4 * static_cast<std::size_t>(x), image.row(y) + 4 * static_cast<std::size_t>(x + 1),
                              image.row(y + 1) + 4 * static_cast<std::size_t>(x), image.row(y + 1) + 4 * static_cast<std::size_t>(x + 1)};
    std::uint8_t before[16];
    for (int i = 0; i < 4; ++i) std::memcpy(before + 4 * i, cells[i], 4);
    const auto& order = orders[random() % orders.size()];
    for (int i = 0; i < 4; ++i) std::memcpy(cells[i], before + 4 * order[static_cast<std::size_t>(i)], 4);
}

}  // namespace

void mosaic(CgBuffer& image, int block) {
    const int b = std::max(block, 1);
    const int w = image.width, h = image.height;
    for (int by = grid_start(h / 2, b); by < h; by += b) {
        const int y0 = std::max(by, 0), y1 = std::min(by + b, h);
        for (int bx = grid_start(w / 2, b); bx < w; bx += b) {
            const int x0 = std::max(bx, 0), x1 = std::min(bx + b, w);
            std::int64_t sum[3] = {0, 0, 0};
            for (int y = y0; y < y1; ++y) {
                const std::uint8_t* p = image.row(y);
                for (int x = x0; x < x1; ++x)
                    for (int c = 0; c < 3; ++c) sum[c] += p[4 * x + c];
            }
            const std::int64_t count = static_cast<std::int64_t>(x1 - x0) * (y1 - y0);
            std::uint8_t average[3];
            for (int c = 0; c < 3; ++c) average[c] = static_cast<std::uint8_t>(sum[c] / count);
            for (int y = y0; y < y1; ++y) {
                std::uint8_t* p = image.row(y);
                for (int x = x0; x < x1; ++x) std::memcpy(p + 4 * x, average, 3);
            }
        }
    }
}

void shuffle_pixels(CgBuffer& image, int strength, std::mt19937& random) {
    const int w = image.width, h = image.height;
    for (int k = 0; k < strength / 2; ++k) {
        for (int y = k; y + 1 < h; y += 2)
            for (int x = k; x + 1 < w; x += 2) shuffle_block(image, x, y, random);
        // Backward from the bottom-right: the block's bottom-right pixel is k pixels in.
        for (int y = h - 1 - k; y - 1 >= 0; y -= 2)
            for (int x = w - 1 - k; x - 1 >= 0; x -= 2) shuffle_block(image, x - 1, y - 1, random);
    }
}

}  // namespace nv
