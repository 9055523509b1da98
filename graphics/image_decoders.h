// The image decoders. Each reads a whole file from memory into a layer's image: sizes its CG
// buffer through the allocator, writes BGRA pixels and sets the alpha flag. Each returns 0 on
// success and -1 on failure; no decoder reads outside the file data, and every size taken from
// the file is checked before anything is allocated from it.
//
// BMP, PNG and PSD failures are reported by the decoder itself. JPEG and GIF failures are
// reported by the loader (100210, 100215) after whatever the decoder reported (100091).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "graphics/cg_buffer.h"

namespace nv {

using FileBytes = std::span<const std::uint8_t>;

// The largest width and height any decoder accepts (error 100091 above it).
constexpr int image_size_limit = 8192;

int decode_bmp(FileBytes file, LayerImage& image, std::string_view name);
int decode_png(FileBytes file, LayerImage& image, std::string_view name);
// The PNG reader through libpng alone: decode_png's fallback, and the reference it is held to.
int decode_png_with_libpng(FileBytes file, LayerImage& image, std::string_view name);
// `components`, when given, receives the picture's colour components (1 grey, 3 colour, 4 CMYK
// or YCCK, which come out as RGB).
int decode_jpeg(FileBytes file, LayerImage& image, std::string_view name, int* components = nullptr);
int decode_gif(FileBytes file, LayerImage& image, std::string_view name);
// PSD files are recognised but refused (error 100220).
int refuse_psd(std::string_view name);

}  // namespace nv
