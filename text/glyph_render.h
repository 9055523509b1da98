// Rendering one character into the current slot's glyph bitmap, and measuring it.
#pragma once

#include <cstdint>
#include <string_view>

namespace nv {

struct Engine;
struct GlyphBitmap;

struct GlyphMeasure {
    int width = 0;    // the advance
    int height = 0;
    const GlyphBitmap* glyph = nullptr;  // the rendering; none when the font could not be made
};

// Renders `character` (one or two Shift-JIS bytes) in the current slot's face at size n, four
// times as tall when `antialias` is 1, and measures it by the face's pitch flag. The slot's
// font is made again only when size, height, render height, weight or face changed. A font
// that cannot be made reports 102040 and measures 0 x 0.
GlyphMeasure render_character(Engine& e, std::string_view character, int size, int height, int bold,
                              int antialias);

// The measure of a rendered glyph bitmap by pitch flag (exposed for tests).
GlyphMeasure measure_rendering(const GlyphBitmap& glyph, std::uint8_t pitch_flag, int size, int height,
                               bool two_byte);

}  // namespace nv
