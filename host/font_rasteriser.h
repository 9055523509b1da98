// The installed fonts and the rendering of single characters, standing in for the system's font
// enumeration and glyph output.
//
// The text subsystem keeps the font list, the slots and the glyph bitmaps; it asks this interface
// only for the list of families and for one-bit renderings of a character. Names cross the
// boundary as Shift-JIS bytes, like every other engine text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace nv::host {

struct FontFamily {
    std::string name;                  // the family's first name, Shift-JIS
    std::vector<std::string> aliases;  // its other names (localised ones), Shift-JIS
    bool japanese = false;             // the family covers Japanese
    bool fixed_pitch = false;          // every character has one advance (or two for wide ones)
};

// One face at one height and weight, ready to draw characters.
class GlyphFont {
public:
    virtual ~GlyphFont();

    // Draws the character (one or two Shift-JIS bytes) with its cell's top-left corner at (0, 0)
    // into a one-bit bitmap of side x side pixels, rows top-down of side / 8 bytes, leftmost pixel
    // in bit 7. The caller sets every bit first; ink clears bits. Ink outside the square is
    // dropped. A character the face cannot show draws nothing.
    virtual void draw(std::string_view character, std::uint8_t* bits, int side) = 0;

    // How far the pen moves after the character, in pixels at this height; 0 when the face
    // cannot tell (the caller then gives it the width of its kind: half or full).
    virtual int advance(std::string_view /*character*/) { return 0; }
};

class FontRasteriser {
public:
    virtual ~FontRasteriser();

    // Every installed family once, in a stable order.
    virtual std::vector<FontFamily> families() = 0;

    // The family `name` (Shift-JIS, one of the listed names) with a cell `height` pixels tall
    // (ascent plus descent) and bold or regular weight; nullptr when it cannot be made.
    virtual std::unique_ptr<GlyphFont> open(std::string_view name, int height, bool bold) = 0;
};

// The fontconfig list and FreeType rendering of this system.
std::unique_ptr<FontRasteriser> make_system_font_rasteriser();

}  // namespace nv::host
