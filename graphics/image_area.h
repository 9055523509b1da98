// The rectangle an image operation works on, in a buffer's own pixels, with inclusive corners.
#pragma once

#include <cstdint>
#include <memory>

#include "graphics/cg_buffer.h"

namespace nv {

struct ImageArea {
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;

    int width() const { return x1 - x0 + 1; }
    int height() const { return y1 - y0 + 1; }
    bool empty() const { return x1 < x0 || y1 < y0; }
    bool operator==(const ImageArea&) const = default;
};

inline ImageArea whole_area(const CgBuffer& b) { return {0, 0, b.width - 1, b.height - 1}; }

// A pixel of a buffer as the 32-bit value 0xAARRGGBB (its bytes are blue, green, red, alpha).
inline std::uint32_t pixel_at(const CgBuffer& b, int x, int y) {
    const std::uint8_t* p = b.row(y) + 4 * static_cast<std::size_t>(x);
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// A new buffer of w x h pixels cleared to transparent black, or none after the allocation's
// failure was reported (a width above the limit, no memory).
std::unique_ptr<CgBuffer> make_cleared_buffer(int width, int height);

}  // namespace nv
