// The pixels of one of the engine's own dialogs, and the few shapes they are drawn with.
#pragma once

#include <cstdint>
#include <vector>

namespace nv::host {

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool contains(int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }
    int right() const { return x + width; }
    int bottom() const { return y + height; }
    Rect inset(int d) const { return {x + d, y + d, width - 2 * d, height - 2 * d}; }
    Rect intersection(const Rect& other) const;
};

// Colours are 0xRRGGBB.
namespace dialog_colours {
constexpr std::uint32_t face = 0xF0F0F0;
constexpr std::uint32_t text = 0x000000;
constexpr std::uint32_t disabled_text = 0xA0A0A0;
constexpr std::uint32_t field = 0xFFFFFF;
constexpr std::uint32_t field_border = 0x7A7A7A;
constexpr std::uint32_t button = 0xE1E1E1;
constexpr std::uint32_t button_border = 0xADADAD;
constexpr std::uint32_t button_hover = 0xE5F1FB;
constexpr std::uint32_t button_pressed = 0xCCE4F7;
constexpr std::uint32_t accent = 0x0078D7;  // the default button's border, the scroll thumb
constexpr std::uint32_t focus_mark = 0x202020;
}  // namespace dialog_colours

// Opaque pixels as 32-bit values 0xFFRRGGBB: blue, green, red, alpha in memory on little-endian
// machines, the layout of the engine's frames, ready for a texture.
class Canvas {
public:
    Canvas(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    const std::vector<std::uint32_t>& pixels() const { return pixels_; }
    std::vector<std::uint32_t>& pixels() { return pixels_; }
    std::uint32_t pixel(int x, int y) const;  // 0xRRGGBB

    void fill(const Rect& area, std::uint32_t colour);
    void outline(const Rect& area, std::uint32_t colour, int thickness = 1);
    // A dotted rectangle one pixel wide, the mark of the focused control.
    void dotted_outline(const Rect& area, std::uint32_t colour);
    // Mixes `colour` into a pixel by `coverage` out of 255; pixels outside `clip` stay.
    void blend(int x, int y, std::uint32_t colour, int coverage, const Rect& clip);

private:
    int width_;
    int height_;
    std::vector<std::uint32_t> pixels_;
};

}  // namespace nv::host
