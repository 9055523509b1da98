/*
 * Copies a one-bit glyph bitmap into a cell of a four-bytes-per-pixel CG buffer. copy_glyph
 * rejects invalid glyphs, empty cells and cells reaching outside the buffer, works out the
 * vertical sampling step, then picks the 4 x 4 coverage path or the one-bit path. Both paths
 * colour each cell row with row_colour and either overwrite pixels or lay them over the existing
 * ones.
 */
#include "text/glyph_copy.h"

#include "graphics/cg_buffer.h"
#include "text/font_state.h"
#include "text/glyph_tables.h"

namespace nv {

namespace {

int channel(std::int32_t colour, int shift) { return (colour >> shift) & 0xFF; }

// Writes the 0xRRGGBB value low byte first, so the pixel is stored as blue, green, red, alpha.
void put(std::uint8_t* p, std::uint32_t rgb, std::uint8_t alpha) {
    p[0] = static_cast<std::uint8_t>(rgb);
    p[1] = static_cast<std::uint8_t>(rgb >> 8);
    p[2] = static_cast<std::uint8_t>(rgb >> 16);
    p[3] = alpha;
}

// Coverage alpha 0..255 laid over a straight-alpha pixel.
void blend_onto(std::uint8_t* p, std::uint32_t rgb, int alpha) {
    // a runs 1..256 so that coverage 255 gets full weight: over an alpha of 0, coverage 255 gives
    // new alpha 0 + 256 - 0 - 1 = 255 and each channel d + (s - d) x 256 / 256 = s.
    const int a = alpha + 1;
    const int old_alpha = p[3];
    const int new_alpha = old_alpha + a - (old_alpha * a) / 256 - 1;
    for (int k = 0; k < 3; ++k) {
        const int s = static_cast<int>((rgb >> (8 * k)) & 0xFF);
        const int d = p[k];
        p[k] = static_cast<std::uint8_t>(d + (s - d) * a / (new_alpha + 1));
    }
    p[3] = static_cast<std::uint8_t>(new_alpha);
}

// The glyph's row, or nullptr past its bottom.
const std::uint8_t* source_row(const GlyphBitmap& g, std::int64_t y) {
    if (y < 0 || y >= g.side) return nullptr;
    return g.bits.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(g.row_bytes());
}

// Cell row r samples the four source rows from 400 r / step, about 4 r x size / height; with size
// = height = 20 the step is 100 and row 3 reads rows 12..15. Each source byte spans two cell
// columns: even columns take the high-nibble count and odd columns the low one. Four rows give
// coverage 0..16, mapped to alpha.
void copy_antialiased(const GlyphBitmap& g, const GlyphStyle& s, int step, int x, int y, CgBuffer& target) {
    const int n = s.size;
    const int row_bytes = g.row_bytes();
    for (int r = 0; r < s.height; ++r) {
        const std::uint32_t rgb = row_colour(s.colour1, s.colour2, r, s.height);
        const std::int64_t q = 400LL * r / step;
        const std::uint8_t* rows[4] = {};
        if (q < g.side) {
            for (int k = 0; k < 4; ++k) rows[k] = source_row(g, q + k);
        }
        std::uint8_t* out = target.row(y + r) + 4 * static_cast<std::size_t>(x);
        for (int c = 0; c < n; ++c, out += 4) {
            const int byte = c / 2;
            int sum = 0;
            if (byte < row_bytes) {
                for (const std::uint8_t* row : rows) {
                    if (row != nullptr) sum += glyph_tables.coverage_count[row[byte]];
                }
            }
            const int coverage = (c % 2 == 0) ? sum >> 8 : sum & 0xFF;
            const int alpha = glyph_tables.coverage_alpha[static_cast<std::size_t>(coverage)];
            if (s.blend == 0) {
                put(out, rgb, static_cast<std::uint8_t>(alpha));
            } else {
                blend_onto(out, rgb, alpha);
            }
        }
    }
}

// Cell row r reads source row 100 r / step, and column c tests bit 7 - c % 8 of byte c / 8, a 0
// bit being ink. When blending, pixels without ink are left untouched.
void copy_one_bit(const GlyphBitmap& g, const GlyphStyle& s, int step, int x, int y, CgBuffer& target) {
    const int row_bytes = g.row_bytes();
    for (int r = 0; r < s.height; ++r) {
        const std::uint32_t rgb = row_colour(s.colour1, s.colour2, r, s.height);
        const std::uint8_t* row = source_row(g, 100LL * r / step);
        std::uint8_t* out = target.row(y + r) + 4 * static_cast<std::size_t>(x);
        for (int c = 0; c < s.size; ++c, out += 4) {
            const int byte = c / 8;
            const bool ink = row != nullptr && byte < row_bytes && (row[byte] & (0x80 >> (c % 8))) == 0;
            if (ink) {
                put(out, rgb, 0xFF);
            } else if (s.blend == 0) {
                put(out, 0, 0xFF);  // opaque black, as the one-bit copy always did
            }
        }
    }
}

}  // namespace

// Integer interpolation per channel: from 0xFF0000 to 0x0000FF over 20 rows, row 19 gives red 255
// + (0 - 255) x 19 / 19 = 0 and blue 255; row 0 and one-row cells give colour 1.
std::uint32_t row_colour(std::int32_t colour1, std::int32_t colour2, int row, int cell_height) {
    if (colour2 == -1) colour2 = colour1;
    std::uint32_t rgb = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int c1 = channel(colour1, shift);
        const int c2 = channel(colour2, shift);
        const int c = cell_height > 1 ? c1 + (c2 - c1) * row / (cell_height - 1) : c1;
        rgb |= static_cast<std::uint32_t>(c & 0xFF) << shift;
    }
    return rgb;
}

bool copy_glyph(const GlyphBitmap& g, const GlyphStyle& s, int x, int y, CgBuffer& target) {
    if (!g.valid || s.size <= 0 || s.height <= 0) return false;
    // The edges are computed in 64 bits so that a large x or size cannot overflow before the
    // bounds test.
    const std::int64_t right = static_cast<std::int64_t>(x) + s.size - 1;
    const std::int64_t bottom = static_cast<std::int64_t>(y) + s.height - 1;
    if (x < 0 || y < 0 || right >= target.width || bottom >= target.height) return false;
    if (target.pixels.size() < target.image_bytes()) return false;
    // Source rows per cell row, in hundredths; a cell far wider than tall has no rows to sample.
    const int step = static_cast<int>(100LL * s.height / s.size);
    if (step <= 0) return false;
    if (s.antialias == 1) {
        copy_antialiased(g, s, step, x, y, target);
    } else {
        copy_one_bit(g, s, step, x, y, target);
    }
    return true;
}

}  // namespace nv
