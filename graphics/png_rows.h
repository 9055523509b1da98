// The rows of a PNG image of 8-bit samples: undoing the filter each row was stored with, and
// turning the restored samples into BGRA pixels.
//
// A filtered row predicts each byte from the byte one pixel to its left (a), the byte above (b)
// and the byte above that left neighbour (c); bytes left of the row and the row above the first
// count as 0.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nv {

enum class PngFilter : std::uint8_t { none = 0, sub = 1, up = 2, average = 3, paeth = 4 };
constexpr int png_filter_count = 5;

// Restores `row` (`bytes` long, pixels of `pixel_bytes` 1 to 4) in place from its filtered bytes
// and the restored row above it.
void unfilter_png_row(PngFilter filter, std::uint8_t* row, const std::uint8_t* above, std::size_t bytes,
                      int pixel_bytes);

// Writes `width` BGRA pixels from a restored row of grey (1), grey and alpha (2), RGB (3) or
// RGBA (4) samples; the colours without alpha come out opaque.
void png_row_to_bgra(std::uint8_t* out, const std::uint8_t* row, std::size_t width, int channels);

}  // namespace nv
