/*
 * Undoes PNG row filters in place and widens restored rows to BGRA. unfilter_png_row handles none
 * and up itself, since neither looks left, and hands sub, average and paeth to a template fixed at
 * the pixel width, so the distance to the left neighbour is a constant. Rows must be restored top
 * to bottom, because each one reads the already restored row above it.
 */
#include "graphics/png_rows.h"

#include <cstdlib>

namespace nv {

namespace {

// The neighbour closest to a + b - c, ties going to a, then b.
std::uint8_t paeth_predictor(int a, int b, int c) {
    // With p = a + b - c, these are the distances of p from a, b and c. For a = 10, b = 20 and c =
    // 15, p is 15: pa and pb are both 5 and pc is 15, so the tie picks a.
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
    return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

// The first pixel has no left neighbours: a and c count as 0 there.
template <std::size_t bpp>
void unfilter_with_left(PngFilter filter, std::uint8_t* row, const std::uint8_t* above, std::size_t bytes) {
    switch (filter) {
    case PngFilter::sub:
        // The first bpp bytes stay as they are, since their left neighbour counts as 0.
        for (std::size_t i = bpp; i < bytes; ++i) row[i] = static_cast<std::uint8_t>(row[i] + row[i - bpp]);
        break;
    case PngFilter::average:
        for (std::size_t i = 0; i < bpp && i < bytes; ++i) row[i] = static_cast<std::uint8_t>(row[i] + (above[i] >> 1));
        // The sum is formed in int, so 255 + 255 gives 510 and halves to 255 without wrapping.
        for (std::size_t i = bpp; i < bytes; ++i)
            row[i] = static_cast<std::uint8_t>(row[i] + ((row[i - bpp] + above[i]) >> 1));
        break;
    case PngFilter::paeth:
        // With a and c both 0, the predictor always gives b, the byte above, so this loop adds
        // that byte directly.
        for (std::size_t i = 0; i < bpp && i < bytes; ++i) row[i] = static_cast<std::uint8_t>(row[i] + above[i]);
        for (std::size_t i = bpp; i < bytes; ++i)
            row[i] = static_cast<std::uint8_t>(row[i] + paeth_predictor(row[i - bpp], above[i], above[i - bpp]));
        break;
    default: break;
    }
}

}  // namespace

void unfilter_png_row(PngFilter filter, std::uint8_t* row, const std::uint8_t* above, std::size_t bytes,
                      int pixel_bytes) {
    if (filter == PngFilter::none) return;
    if (filter == PngFilter::up) {
        for (std::size_t i = 0; i < bytes; ++i) row[i] = static_cast<std::uint8_t>(row[i] + above[i]);
        return;
    }
    switch (pixel_bytes) {
    case 1: unfilter_with_left<1>(filter, row, above, bytes); break;
    case 2: unfilter_with_left<2>(filter, row, above, bytes); break;
    case 3: unfilter_with_left<3>(filter, row, above, bytes); break;
    // Any pixel width other than 1 to 3 is treated as 4 bytes.
    default: unfilter_with_left<4>(filter, row, above, bytes); break;
    }
}

// PNG stores colour as R, G, B, while the output puts blue first; grey fills all three colour
// bytes.
void png_row_to_bgra(std::uint8_t* out, const std::uint8_t* row, std::size_t width, int channels) {
    switch (channels) {
    case 1:
        for (std::size_t x = 0; x < width; ++x, out += 4, row += 1) out[0] = out[1] = out[2] = row[0], out[3] = 0xFF;
        break;
    case 2:
        for (std::size_t x = 0; x < width; ++x, out += 4, row += 2) out[0] = out[1] = out[2] = row[0], out[3] = row[1];
        break;
    case 3:
        for (std::size_t x = 0; x < width; ++x, out += 4, row += 3)
            out[0] = row[2], out[1] = row[1], out[2] = row[0], out[3] = 0xFF;
        break;
    default:
        for (std::size_t x = 0; x < width; ++x, out += 4, row += 4)
            out[0] = row[2], out[1] = row[1], out[2] = row[0], out[3] = row[3];
        break;
    }
}

}  // namespace nv
