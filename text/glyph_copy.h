// Copying a rendered glyph into a CG buffer: the colour gradient down the cell, 4 x 4 coverage
// or one-bit samples, overwriting or blending.
#pragma once

#include <cstdint>

namespace nv {

struct CgBuffer;
struct GlyphBitmap;

struct GlyphStyle {
    std::int32_t colour1 = 0xFFFFFF;  // top row, 0xRRGGBB
    std::int32_t colour2 = 0xFFFFFF;  // bottom row; -1: colour 1
    std::int32_t size = 20;           // cell width
    std::int32_t height = 20;         // cell height
    std::int32_t bold = 0;
    std::uint8_t antialias = 1;       // 1: four-times rendering averaged; else one bit per pixel
    std::uint8_t blend = 0;           // 0 overwrite every pixel of the cell, 1 blend
};

// The colour of cell row r as 0xRRGGBB: each channel moves from colour 1 towards colour 2.
std::uint32_t row_colour(std::int32_t colour1, std::int32_t colour2, int row, int cell_height);

// Copies the glyph into the cell of style.size x style.height at (x, y). A cell reaching outside
// the buffer is not drawn at all. Returns whether it was drawn.
bool copy_glyph(const GlyphBitmap& glyph, const GlyphStyle& style, int x, int y, CgBuffer& target);

}  // namespace nv
