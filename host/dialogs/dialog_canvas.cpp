/*
 * Draws the dialogs into an in-memory buffer of 32-bit pixels, with the colour in the low 24 bits.
 * Every fill and blend clips to the canvas and writes opaque pixels, and pixel reads back only the
 * colour bits.
 */
#include "host/dialogs/dialog_canvas.h"

#include <algorithm>

namespace nv::host {

Rect Rect::intersection(const Rect& other) const {
    const int left = std::max(x, other.x);
    const int top = std::max(y, other.y);
    const int r = std::min(right(), other.right());
    const int b = std::min(bottom(), other.bottom());
    // Areas that do not meet give an empty rectangle, so a caller's loops over it run no times.
    if (r <= left || b <= top) return {left, top, 0, 0};
    return {left, top, r - left, b - top};
}

Canvas::Canvas(int width, int height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0xFF000000u) {}

std::uint32_t Canvas::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    return pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)] & 0xFFFFFF;
}

void Canvas::fill(const Rect& area, std::uint32_t colour) {
    const Rect r = area.intersection({0, 0, width_, height_});
    for (int y = r.y; y < r.bottom(); ++y) {
        auto row = pixels_.begin() + static_cast<std::ptrdiff_t>(y) * width_;
        std::fill(row + r.x, row + r.right(), 0xFF000000u | colour);
    }
}

void Canvas::outline(const Rect& area, std::uint32_t colour, int thickness) {
    // fill clips each band, so an outline that lies partly off the canvas draws only the part on
    // it.
    fill({area.x, area.y, area.width, thickness}, colour);
    fill({area.x, area.bottom() - thickness, area.width, thickness}, colour);
    fill({area.x, area.y, thickness, area.height}, colour);
    fill({area.right() - thickness, area.y, thickness, area.height}, colour);
}

void Canvas::dotted_outline(const Rect& area, std::uint32_t colour) {
    const Rect everything{0, 0, width_, height_};
    // Marks every other pixel from the corner at full coverage, so each dot takes the colour
    // outright.
    for (int x = area.x; x < area.right(); x += 2) {
        blend(x, area.y, colour, 255, everything);
        blend(x, area.bottom() - 1, colour, 255, everything);
    }
    for (int y = area.y; y < area.bottom(); y += 2) {
        blend(area.x, y, colour, 255, everything);
        blend(area.right() - 1, y, colour, 255, everything);
    }
}

void Canvas::blend(int x, int y, std::uint32_t colour, int coverage, const Rect& clip) {
    // Both the clip and the canvas bound the pixel, and zero or negative coverage draws nothing.
    if (coverage <= 0 || !clip.contains(x, y) || x < 0 || y < 0 || x >= width_ || y >= height_) return;
    std::uint32_t& p = pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)];
    const int a = std::min(coverage, 255);
    std::uint32_t mixed = 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int under = static_cast<int>((p >> shift) & 0xFF);
        const int over = static_cast<int>((colour >> shift) & 0xFF);
        // Adding 127 rounds to the nearest value: white over black at coverage 128 gives (255 *
        // 128 + 127) / 255 = 128.
        mixed |= static_cast<std::uint32_t>((under * (255 - a) + over * a + 127) / 255) << shift;
    }
    p = mixed;
}

}  // namespace nv::host
