// CG buffers: the pixel stores of layers, and the image part of a layer record that the image
// decoders fill.
//
// A CG buffer holds width x height pixels of four bytes, blue, green, red, alpha (straight
// alpha), rows top-down with no padding. The store has room for one more row and one more pixel
// than the image, for routines that read one neighbour past the last pixel; that slack holds
// nothing meaningful.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace nv {

constexpr int cg_width_limit = 8192;
// Loaded images whose alpha byte is 0 get this value: blue, green and red 128, alpha 0.
constexpr std::uint32_t transparent_pixel = 0x00808080;

struct CgBuffer {
    std::int32_t width = 1;
    std::int32_t height = 1;
    std::vector<std::uint8_t> pixels;

    std::size_t pitch() const { return static_cast<std::size_t>(width) * 4; }
    std::uint8_t* row(int y) { return pixels.data() + pitch() * static_cast<std::size_t>(y); }
    const std::uint8_t* row(int y) const { return pixels.data() + pitch() * static_cast<std::size_t>(y); }
    std::size_t image_bytes() const { return pitch() * static_cast<std::size_t>(height); }
};

// Sizes (or resizes) a CG buffer for width x height. A width above 8192 shows the size message
// box and reports error 100010; running out of memory reports error 104030 naming `file_name`
// when the buffer is being filled from a file, else 100010. Returns 0, or -1 after the report
// (the buffer is then left empty). The contents are not cleared.
int allocate_cg_buffer(CgBuffer& buffer, int width, int height, std::string_view file_name = {});

// Replaces every pixel whose alpha byte is 0 by the transparent value.
void clean_transparent_pixels(CgBuffer& buffer);

struct GifFrameList;

// What a decoder fills in a layer record.
struct LayerImage {
    CgBuffer buffer;
    bool alpha_flag = false;                 // the alpha channel is meaningful
    std::shared_ptr<GifFrameList> gif_frames;  // the frames of an animated GIF

    LayerImage();
    ~LayerImage();
    LayerImage(LayerImage&&) noexcept;
    LayerImage& operator=(LayerImage&&) noexcept;
};

}  // namespace nv
