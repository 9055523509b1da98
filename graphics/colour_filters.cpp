// The colour filters, written straight from their formulas. Shifts of negative products are
// arithmetic (they round toward minus infinity); divisions truncate toward zero.
#include "graphics/colour_filters.h"

#include <algorithm>
#include <cstring>

namespace nv {

namespace {

using Row = std::uint8_t*;
using In = const std::uint8_t*;

// Keeps only the low 8 bits; each filter keeps its values in 0..255 before calling this.
inline std::uint8_t byte(int v) { return static_cast<std::uint8_t>(v); }

// The value is clamped to 0..256 and becomes an offset of -128..128, so 128 leaves the pixel
// unchanged. For value 200, d = 72 and channel 200 saturates at 255. Alpha is copied as is.
void brightness(Row out, In in, std::size_t pixels, std::int64_t value) {
    const int d = static_cast<int>(std::clamp<std::int64_t>(value, 0, 256)) - 128;
    for (std::size_t i = 0; i < 4 * pixels; i += 4) {
        for (int c = 0; c < 3; ++c) out[i + c] = byte(d < 0 ? std::max(in[i + c] + d, 0) : std::min(in[i + c] + d, 255));
        out[i + 3] = in[i + 3];
    }
}

// Below 128 every channel moves towards the pixel's grey m; above, away from it, with the
// factor lowered per pixel just enough that no channel leaves 0..255.
void saturation(Row out, In in, std::size_t pixels, std::int64_t value) {
    const int v = static_cast<int>(std::clamp<std::int64_t>(value, 0, 256));
    for (std::size_t i = 0; i < 4 * pixels; i += 4) {
        const int m = (in[i] + in[i + 1] + in[i + 2]) / 3;
        if (v < 128) {
            // For v = 0, (m - c) * 128 >> 7 is exactly m - c, so all three channels become the
            // grey m.
            for (int c = 0; c < 3; ++c) out[i + c] = byte(in[i + c] + (((m - in[i + c]) * (128 - v)) >> 7));
        } else {
            // f starts at v - 128, at most 128, and each channel can only lower it. For (250, 100,
            // 100), m = 150 and v = 256: channel 250 cuts f to 767 / 100 = 7 and the others keep
            // 7. The output is 250 + 5 = 255 and 100 + floor(-350 / 128) = 97.
            int f = v - 128;
            for (int c = 0; c < 3; ++c) {
                const int ch = in[i + c];
                // c + floor((c - m) f / 128) stays <= 255 while (c - m) f <= (255 - c) 128 + 127,
                // and >= 0 while (m - c) f <= 128 c.
                if (ch > m) f = std::min(f, ((255 - ch) * 128 + 127) / (ch - m));
                else if (ch < m) f = std::min(f, (128 * ch) / (m - ch));
            }
            for (int c = 0; c < 3; ++c) out[i + c] = byte(in[i + c] + (((in[i + c] - m) * f) >> 7));
        }
        out[i + 3] = in[i + 3];
    }
}

// Each channel has its own level: blue from the low byte of 0xRRGGBB, red from the high one.
void tone(Row out, In in, std::size_t pixels, std::int64_t value) {
    // Only one of up and down is nonzero per channel. Level 128 changes nothing, level 0 gives
    // down = 128, which takes the channel to 0, and bits above 24 are ignored.
    int up[3], down[3];
    for (int c = 0; c < 3; ++c) {
        const int level = static_cast<int>((value >> (8 * c)) & 0xFF);
        up[c] = std::max(level - 128, 0);
        down[c] = std::max(128 - level, 0);
    }
    for (std::size_t i = 0; i < 4 * pixels; i += 4) {
        for (int c = 0; c < 3; ++c) {
            const int ch = in[i + c];
            // With up = 127 and ch = 0 the result is 32385 >> 7 = 253, so it never leaves 0..255.
            out[i + c] = byte(ch + (((255 - ch) * up[c]) >> 7) - ((ch * down[c]) >> 7));
        }
        out[i + 3] = in[i + 3];
    }
}

// A luminance scaled by 1024, then three offsets that tint it brown.
void sepia(Row out, In in, std::size_t pixels, std::int64_t) {
    // The weights sum to 1024, so y is the luminance times 2^20. For white, y = 267386880: blue
    // (221039855 / 2^20) is 210, green is 254, and red is 272, clamped to 255.
    for (std::size_t i = 0; i < 4 * pixels; i += 4) {
        const std::int64_t y = 1024 * (117 * in[i] + 601 * in[i + 1] + 306 * in[i + 2]);
        out[i] = byte(static_cast<int>(std::max<std::int64_t>((y - 46347025) / (1 << 20), 0)));
        out[i + 1] = byte(static_cast<int>(std::max<std::int64_t>((y - 287585) / (1 << 20), 0)));
        out[i + 2] = byte(static_cast<int>(std::min<std::int64_t>((y + 18748416) >> 20, 255)));
        out[i + 3] = in[i + 3];
    }
}

void negative(Row out, In in, std::size_t pixels, std::int64_t) {
    for (std::size_t i = 0; i < 4 * pixels; i += 4) {
        for (int c = 0; c < 3; ++c) out[i + c] = byte(255 - in[i + c]);
        out[i + 3] = in[i + 3];
    }
}

// Compares the channel sum with 3 * value, that is the mean with value, without dividing. A value
// of 0 or less gives all white; above 255 gives all black.
void threshold(Row out, In in, std::size_t pixels, std::int64_t value) {
    const std::int64_t limit = 3 * value;
    for (std::size_t i = 0; i < 4 * pixels; i += 4) {
        const std::uint8_t v = in[i] + in[i + 1] + in[i + 2] >= limit ? 255 : 0;
        out[i] = out[i + 1] = out[i + 2] = v;
        out[i + 3] = in[i + 3];
    }
}

// Ignores the input and writes v's bytes low first, as blue, green, red, alpha.
void fill_value(Row out, std::size_t pixels, std::uint32_t v) {
    const std::uint8_t bytes[4] = {byte(v & 0xFF), byte(v >> 8 & 0xFF), byte(v >> 16 & 0xFF), byte(v >> 24)};
    for (std::size_t i = 0; i < 4 * pixels; i += 4) std::memcpy(out + i, bytes, 4);
}

// Colour is copied only when out and in differ; alpha becomes the low byte of value.
void set_alpha(Row out, In in, std::size_t pixels, std::int64_t value) {
    for (std::size_t i = 0; i < 4 * pixels; i += 4) {
        if (out != in) std::memcpy(out + i, in + i, 3);
        out[i + 3] = byte(static_cast<int>(value & 0xFF));
    }
}

}  // namespace

void filter_row(ColourFilter filter, std::int64_t value, std::uint8_t* out, const std::uint8_t* in,
                std::size_t pixels) {
    switch (filter) {
    case ColourFilter::brightness: return brightness(out, in, pixels, value);
    case ColourFilter::saturation: return saturation(out, in, pixels, value);
    case ColourFilter::tone: return tone(out, in, pixels, value);
    case ColourFilter::sepia: return sepia(out, in, pixels, value);
    case ColourFilter::negative: return negative(out, in, pixels, value);
    case ColourFilter::threshold: return threshold(out, in, pixels, value);
    case ColourFilter::fill_opaque:
        // The low 24 bits are kept as the colour and alpha is forced to 0xFF.
        return fill_value(out, pixels, (static_cast<std::uint32_t>(value) & 0xFFFFFFu) | 0xFF000000u);
    case ColourFilter::set_alpha: return set_alpha(out, in, pixels, value);
    case ColourFilter::fill_argb: return fill_value(out, pixels, static_cast<std::uint32_t>(value));
    }
}

// Rows come from `from` at (area.x0, area.y0) and go to `out` at (out_x, out_y). No bounds are
// checked here, so the caller must make the destination rectangle fit in out.
void filter_area(ColourFilter filter, std::int64_t value, const CgBuffer& from, const ImageArea& area,
                 CgBuffer& out, int out_x, int out_y) {
    if (area.empty()) return;
    const auto pixels = static_cast<std::size_t>(area.width());
    for (int y = 0; y < area.height(); ++y) {
        const std::uint8_t* in = from.row(area.y0 + y) + 4 * static_cast<std::size_t>(area.x0);
        std::uint8_t* o = out.row(out_y + y) + 4 * static_cast<std::size_t>(out_x);
        filter_row(filter, value, o, in, pixels);
    }
}

}  // namespace nv
