// Writing a CG buffer to an image file: BMP by the engine itself, PNG through libpng, JPEG
// through libjpeg. Each writer takes a file already open for writing in binary mode and leaves
// it open; a failure part way leaves what was written.
#pragma once

#include <cstdio>

#include "graphics/cg_buffer.h"

namespace nv {

enum class ImageFileFormat { bmp, png, jpeg };

// The ending a written file gets: ".bmp", ".png" or ".jpg".
const char* image_file_ending(ImageFileFormat format);

// A 24-bit bottom-up BMP (14-byte file header, 40-byte information header, no colour table),
// each row padded with zero bytes to a multiple of 4. Alpha is dropped. 0, or -1 when the file
// could not be written.
int write_bmp(std::FILE* file, const CgBuffer& buffer);

// An 8-bit RGBA PNG, not interlaced, with every filter type allowed, zlib level `level` (0..9)
// and a gAMA chunk for gamma 1/2.2. 0, or -1 after a libpng error.
int write_png(std::FILE* file, const CgBuffer& buffer, int level);

// A baseline JPEG of the RGB channels at `quality` (1..100), otherwise libjpeg's defaults.
// 0, or -1 after a libjpeg error.
int write_jpeg(std::FILE* file, const CgBuffer& buffer, int quality);

}  // namespace nv
