// The text of the engine's own dialogs: one Japanese face of the system at one size, smoothed
// from renderings at four times the size (as the engine draws its message text), measured,
// wrapped into lines and drawn onto a canvas.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/dialogs/dialog_canvas.h"
#include "host/font_rasteriser.h"

namespace nv::host {

// The characters of a Shift-JIS text as code page 932 splits them (the form in which the
// rasteriser takes them): a lead byte 0x81..0x9F or 0xE0..0xFC with the byte after it, else
// one byte.
std::vector<std::string_view> sjis_characters(std::string_view text);

class DialogFont {
public:
    // The face dialogs use: the first installed of the Japanese gothic faces, else any face that
    // covers Japanese, else any face at all. Characters are `pixel_height` pixels tall. Nullptr
    // when the system has no font that opens.
    static std::unique_ptr<DialogFont> open(FontRasteriser& fonts, int pixel_height);

    DialogFont(std::unique_ptr<GlyphFont> face, int pixel_height);

    int pixel_height() const { return height_; }
    // Distance between the tops of two lines.
    int line_height() const { return height_ + height_ / 4; }

    // Width in pixels of one line of text (line breaks are not expected).
    int width(std::string_view line);

    // The text cut into lines no wider than `max_width`: at each line break ("\n", "\r\n"), and
    // where a line is full, after its last space when it has one, else before the character
    // that does not fit. Closing punctuation stays at the end of its line.
    std::vector<std::string> wrap(std::string_view text, int max_width);

    // Draws one line with its top-left corner at (x, y); nothing outside `clip` changes.
    void draw(Canvas& canvas, int x, int y, std::string_view line, std::uint32_t colour, const Rect& clip);

private:
    struct Glyph {
        int advance = 0;  // in four-times pixels
        std::vector<std::uint8_t> bits;  // side x side, ink as 0 bits, as the rasteriser draws
    };
    // A line's coverage, 0..255 per pixel.
    struct LineImage {
        int width = 0;
        std::vector<std::uint8_t> coverage;  // width x pixel height
    };

    const Glyph& glyph(std::string_view character);
    const LineImage& line_image(std::string_view line);

    std::unique_ptr<GlyphFont> face_;
    int height_;
    int side_;  // of the four-times renderings: the cell with room for overhang, whole bytes
    std::unordered_map<std::string, Glyph> glyphs_;
    std::unordered_map<std::string, LineImage> lines_;
};

}  // namespace nv::host
