// The frames of a GIF file, kept with the layer that shows it so that animation can draw them
// later. Each frame keeps its colour indices and the colour table in force when it was read.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace nv {

struct GifFrame {
    std::uint16_t left = 0, top = 0, width = 0, height = 0;
    bool interlaced = false;
    std::uint8_t disposal = 0;
    bool transparent = false;
    std::uint16_t delay = 0;             // hundredths of a second
    std::uint8_t transparent_index = 0;
    std::uint16_t loop_count = 1;
    std::array<std::array<std::uint8_t, 3>, 256> colours{};  // R, G, B
    std::vector<std::uint8_t> indices;   // width x height, rows top-down
};

struct GifFrameList {
    std::vector<GifFrame> frames;
};

// At most this many frames are kept; later images in the file are not read.
constexpr std::size_t gif_frame_limit = 8192;
// The frames of one file together may hold at most this many index bytes (the size of the
// largest CG buffer), so that a small file cannot ask for unbounded memory.
constexpr std::size_t gif_index_budget = std::size_t{8192} * 8192 * 4;

}  // namespace nv
