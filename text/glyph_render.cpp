/*
 * Renders one character into the current font slot's glyph bitmap and measures it.
 * render_character builds a key from size, height, render height, weight and the slot's face;
 * prepare_glyph reuses the slot's font and bitmap while the key is unchanged and otherwise reopens
 * the font. measure_rendering then turns the bitmap into an advance and height by the face's pitch
 * flag.
 */
#include "text/glyph_render.h"

#include <algorithm>
#include <cstring>

#include "engine/engine.h"
#include "text/font_list.h"
#include "text/glyph_tables.h"

namespace nv {

namespace {

// Makes the slot's font and bitmap for `key`; false after a report.
bool prepare_glyph(TextState& t, GlyphBitmap& g, const GlyphKey& key) {
    if (g.valid && g.key == key) return true;
    // Invalidated first, so a failure below leaves the bitmap unusable. The side follows the size
    // (20 gives 128 with 16-byte rows), and the bits are filled with 1s, meaning no ink.
    g.valid = false;
    g.font.reset();
    g.side = glyph_side(key.size);
    g.bits.assign(static_cast<std::size_t>(g.side) * static_cast<std::size_t>(g.row_bytes()), 0xFF);
    const bool face_listed = key.face >= 0 && key.face < static_cast<int>(t.fonts.size());
    if (face_listed) {
        g.font = t.rasteriser->open(t.fonts[static_cast<std::size_t>(key.face)].name, key.render_height,
                                    key.bold != 0);
    }
    if (g.font == nullptr) {
        report_error_at_plain(102040, true);
        return false;
    }
    g.key = key;
    g.valid = true;
    return true;
}

}  // namespace

GlyphMeasure measure_rendering(const GlyphBitmap& g, std::uint8_t pitch_flag, int size, int height,
                               bool two_byte) {
    GlyphMeasure m;
    m.glyph = &g;
    if (pitch_flag == pitch::fixed) {
        // A two-byte character advances the full size and a one-byte character half of it: size 20
        // gives 20 or 10.
        m.width = two_byte ? size : size / 2;
        m.height = height;
        return m;
    }
    if (pitch_flag != pitch::proportional) {
        m.width = std::min(size, 4);
        m.height = std::min(height, 4);
        return m;
    }
    // Ink extent: the rightmost inked column and the distance of the topmost inked row from
    // the bottom of the bitmap, both in four-times pixels.
    int rightmost = 0;
    int top_row = -1;
    const int row_bytes = g.row_bytes();
    for (int y = 0; y < g.side; ++y) {
        const std::uint8_t* row = g.bits.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(row_bytes);
        for (int b = row_bytes - 1; b >= 0; --b) {
            const std::uint8_t ink = static_cast<std::uint8_t>(~row[b]);
            if (ink == 0) continue;
            int bit = 0;
            while ((ink & (1 << bit)) == 0) ++bit;  // lowest set bit is the rightmost pixel
            rightmost = std::max(rightmost, b * 8 + 7 - bit);
            if (top_row < 0) top_row = y;
            break;
        }
    }
    // Example: on a 128 side, rightmost ink at column 63 and top ink at row 40, with size and
    // height 20, give width min(20, 63 / 4 + 4) = 19 and height min(20, 88 / 4 + 4) = 20. A blank
    // bitmap measures min(size, 4) by min(height, 4).
    const int extent_x = rightmost;
    const int extent_y = top_row < 0 ? 0 : g.side - top_row;
    m.width = std::min(size, extent_x / 4 + 4);
    m.height = std::min(height, extent_y / 4 + 4);
    return m;
}

GlyphMeasure render_character(Engine& e, std::string_view character, int size, int height, int bold,
                              int antialias) {
    TextState& t = text_state(e);
    if (size <= 0 || height <= 0 || character.empty()) return {};  // no cell to render into
    FontSlot& slot = t.current();
    GlyphKey key;
    key.size = size;
    key.height = height;
    key.render_height = antialias == 1 ? 4 * size : size;
    key.bold = bold;
    key.face = slot.face;
    GlyphBitmap& g = slot.glyph;
    if (!prepare_glyph(t, g, key)) return {};
    // The bitmap is kept between characters of the same key, so the previous character's ink must
    // be wiped first.
    std::memset(g.bits.data(), 0xFF, g.bits.size());
    g.font->draw(character, g.bits.data(), g.side);
    const bool two_byte = character.size() >= 2;
    return measure_rendering(g, current_pitch_flag(t), size, height, two_byte);
}

}  // namespace nv
