// The font list, the eight font slots and their glyph bitmaps.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/font_rasteriser.h"

namespace nv {

constexpr int font_slot_count = 8;

// Pitch flags of the font list: how characters of the face are measured.
namespace pitch {
constexpr std::uint8_t fixed = 0, proportional = 1, unknown = 255;
}

struct FontEntry {
    std::string name;                  // Shift-JIS
    std::vector<std::string> aliases;  // the family's other names; matched after every name
    std::uint8_t non_japanese = 1;     // 0 for faces that cover Japanese
    std::uint8_t pitch_flag = pitch::proportional;
};

// What the glyph bitmap was rendered for; a change rebuilds the font.
struct GlyphKey {
    std::int32_t size = 0;
    std::int32_t height = 0;
    std::int32_t render_height = 0;
    std::int32_t bold = 0;
    std::int32_t face = 0;
    bool operator==(const GlyphKey&) const = default;
};

// The one-bit bitmap a slot renders characters into: side x side pixels, rows of side / 8
// bytes, ink as 0 bits.
struct GlyphBitmap {
    bool valid = false;  // key, font and bits belong together
    GlyphKey key;
    int side = 0;
    std::vector<std::uint8_t> bits;
    std::unique_ptr<host::GlyphFont> font;

    int row_bytes() const { return side / 8; }
};

struct FontSlot {
    std::int32_t face = 0;           // index into the font list
    std::uint8_t blend = 0;          // 0 overwrite the cell, 1 blend onto it
    std::uint8_t antialias = 1;      // 1: four times the size, 4 x 4 samples per pixel
    std::int32_t size = 20;          // cell width, and the font height
    std::int32_t height = 20;        // cell height
    std::int32_t bold = 0;
    std::int32_t colour1 = 0xFFFFFF; // top row, 0xRRGGBB
    std::int32_t colour2 = 0xFFFFFF; // bottom row; -1: colour 1
    GlyphBitmap glyph;

    void reset_style() {
        face = 0;
        blend = 0;
        antialias = 1;
        size = height = 20;
        bold = 0;
        colour1 = colour2 = 0xFFFFFF;
    }
};

struct TextState {
    // Declared first so that it outlives the fonts of the slots' glyph bitmaps.
    std::unique_ptr<host::FontRasteriser> rasteriser;
    bool fonts_built = false;
    std::vector<FontEntry> fonts;
    std::array<FontSlot, font_slot_count> slots;
    int current_slot = 0;

    FontSlot& current() { return slots[static_cast<std::size_t>(current_slot)]; }
};

}  // namespace nv
