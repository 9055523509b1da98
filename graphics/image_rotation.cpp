#include "graphics/image_rotation.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace nv {

namespace {

constexpr std::int64_t one = 1 << 16;  // 1.0 in 16.16
constexpr std::int64_t half = one / 2;

// The source pixel at (x, y) as four bytes, transparent outside the image.
inline const std::uint8_t* source_pixel(const CgBuffer& from, std::int64_t x, std::int64_t y) {
    static constexpr std::uint8_t outside[4] = {0x80, 0x80, 0x80, 0x00};  // transparent_pixel
    if (x < 0 || y < 0 || x >= from.width || y >= from.height) return outside;
    return from.row(static_cast<int>(y)) + 4 * static_cast<std::size_t>(x);
}

inline int lerp(int a, int b, int w) { return a + (((b - a) * w) >> 8); }

}  // namespace

void rotate_image(const CgBuffer& from, std::int64_t degrees, RotationSampling sampling, std::uint8_t* out,
                  std::size_t out_pitch) {
    const std::int64_t angle = ((degrees % 360) + 360) % 360;
    const double radians = static_cast<double>(angle) * std::numbers::pi / 180.0;
    const std::int64_t c = std::llround(std::cos(radians) * one);
    const std::int64_t s = std::llround(std::sin(radians) * one);
    const std::int64_t cx = static_cast<std::int64_t>(from.width) * half;  // width / 2 in 16.16
    const std::int64_t cy = static_cast<std::int64_t>(from.height) * half;

    for (int y = 0; y < from.height; ++y) {
        // Source positions in 1/2^32 pixel: the centre, plus the output pixel centre's offset
        // from it turned back by the angle, less half a pixel to address pixel centres. Each
        // step right adds one turned unit, exactly.
        const std::int64_t dy = static_cast<std::int64_t>(y) * one + half - cy;
        const std::int64_t dx0 = half - cx;
        std::int64_t acc_x = (cx - half) * one + dx0 * c + dy * s;
        std::int64_t acc_y = (cy - half) * one - dx0 * s + dy * c;
        std::uint8_t* o = out + out_pitch * static_cast<std::size_t>(y);
        for (int x = 0; x < from.width; ++x, acc_x += one * c, acc_y -= one * s) {
            const std::int64_t sx = acc_x >> 16;  // 16.16
            const std::int64_t sy = acc_y >> 16;
            std::uint8_t* d = o + 4 * static_cast<std::size_t>(x);
            if (sampling != RotationSampling::bilinear) {
                std::memcpy(d, source_pixel(from, (sx + half) >> 16, (sy + half) >> 16), 4);
                continue;
            }
            const std::int64_t ix = sx >> 16, iy = sy >> 16;
            const int wx = static_cast<int>((sx >> 8) & 0xFF);
            const int wy = static_cast<int>((sy >> 8) & 0xFF);
            const std::uint8_t* p00 = source_pixel(from, ix, iy);
            const std::uint8_t* p10 = source_pixel(from, ix + 1, iy);
            const std::uint8_t* p01 = source_pixel(from, ix, iy + 1);
            const std::uint8_t* p11 = source_pixel(from, ix + 1, iy + 1);
            for (int ch = 0; ch < 4; ++ch) {
                d[ch] = static_cast<std::uint8_t>(lerp(lerp(p00[ch], p10[ch], wx), lerp(p01[ch], p11[ch], wx), wy));
            }
        }
    }
}

}  // namespace nv
