/*
 * Saves a frame given as BGRA rows to a PNG file and loads a PNG back into packed BGRA. Writing
 * uses libpng's low-level API: it creates the write structures, sets the header, writes each row,
 * then ends the file. The pixels are swapped from BGRA into RGBA order by a libpng transform as
 * they are written. Reading uses libpng's simplified image API, which converts any readable PNG to
 * BGRA.
 */
#include "host/headless/png_writer.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace nv::host {

namespace {
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
}  // namespace

bool write_png(const std::string& path, const std::uint8_t* bgra, int width, int height,
               int stride) {
    if (width <= 0 || height <= 0) return false;
    // The unique_ptr closes the file on every return, including the error path that libpng jumps
    // back to.
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    // Any libpng error after this point longjmps back here, so both structures are freed and the
    // function returns false instead of going on.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 3);
    png_write_info(png, info);
    // The swap is set after the header and before the first row, so it applies to every row
    // written.
    png_set_bgr(png);  // our rows are BGRA
    for (int y = 0; y < height; ++y) {
        // Rows step by `stride`, which may be wider than width × 4 bytes. The const_cast is there
        // only because libpng's row type is not const.
        png_write_row(png, const_cast<png_bytep>(bgra + static_cast<std::ptrdiff_t>(y) * stride));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool read_png(const std::string& path, std::vector<std::uint8_t>& bgra, int& width, int& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_BGRA;
    // With the format set to BGRA, the buffer is width × height × 4 bytes with packed rows, which
    // matches the row stride of 0 passed below.
    bgra.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bgra.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return true;
}

}  // namespace nv::host
