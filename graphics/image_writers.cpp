// The image file writers.
//
// libpng and libjpeg report errors by longjmp. The routines that can be jumped out of hold only
// plain values and buffers made before the jump point, so nothing with a destructor is skipped.
#include "graphics/image_writers.h"

#include <csetjmp>
#include <cstdint>
#include <vector>

#include <jpeglib.h>
#include <png.h>

namespace nv {

namespace {

// Stores the low 16 bits of v little-endian, low byte first, and drops the higher bits; 0x1234 is
// written as 34 12.
void put16(std::uint8_t* at, std::uint32_t v) {
    at[0] = static_cast<std::uint8_t>(v);
    at[1] = static_cast<std::uint8_t>(v >> 8);
}

// Builds a 32-bit little-endian store from two 16-bit halves: 0x00012345 is written as 45 23 01
// 00.
void put32(std::uint8_t* at, std::uint32_t v) {
    put16(at, v);
    put16(at + 2, v >> 16);
}

// A 14-byte file header plus a 40-byte information header; the pixel rows follow it directly
// because no colour table is written.
constexpr std::uint32_t bmp_header_size = 54;

// PNG: gamma 1/2.2 as libpng's fixed-point value.
constexpr png_fixed_point png_gamma = 45455;

// Jumps back to the setjmp in png_rows instead of printing, so write_png destroys the structs and
// returns -1.
[[noreturn]] void png_quiet_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void png_quiet_warning(png_structp, png_const_charp) {}

// Returns false when any libpng call below reports an error. The setjmp must come before the first
// such call.
bool png_rows(png_structp png, png_infop info, const CgBuffer& buffer, int level) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_IHDR(png, info, static_cast<png_uint_32>(buffer.width), static_cast<png_uint_32>(buffer.height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    png_set_compression_level(png, level);
    png_set_gAMA_fixed(png, info, png_gamma);
    png_write_info(png, info);
    png_set_bgr(png);  // the buffer holds blue, green, red, alpha
    for (int y = 0; y < buffer.height; ++y) png_write_row(png, const_cast<png_bytep>(buffer.row(y)));
    png_write_end(png, info);
    return true;
}

// The library manager has to stay the first member, because jpeg_error_exit casts the err pointer
// back to the whole struct to reach the jump buffer.
struct JpegErrors {
    jpeg_error_mgr library;
    std::jmp_buf jump;
};

[[noreturn]] void jpeg_error_exit(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

// Installed as output_message, so libjpeg prints nothing.
void jpeg_quiet_message(j_common_ptr) {}

// rgb_row must hold 3 * buffer.width samples. jpeg_create_compress runs after the setjmp, so a
// failure during creation also returns false.
bool jpeg_rows(jpeg_compress_struct* info, JpegErrors* errors, std::FILE* file, const CgBuffer& buffer,
               int quality, JSAMPLE* rgb_row) {
    if (setjmp(errors->jump)) return false;
    jpeg_create_compress(info);
    jpeg_stdio_dest(info, file);
    info->image_width = static_cast<JDIMENSION>(buffer.width);
    info->image_height = static_cast<JDIMENSION>(buffer.height);
    info->input_components = 3;
    info->in_color_space = JCS_RGB;
    jpeg_set_defaults(info);
    jpeg_set_quality(info, quality, TRUE);
    jpeg_start_compress(info, TRUE);
    while (info->next_scanline < info->image_height) {
        const std::uint8_t* bgra = buffer.row(static_cast<int>(info->next_scanline));
        for (int x = 0; x < buffer.width; ++x) {
            // Converts BGRA to RGB and drops alpha: B=10, G=20, R=30 becomes 30, 20, 10.
            rgb_row[3 * x] = bgra[4 * x + 2];
            rgb_row[3 * x + 1] = bgra[4 * x + 1];
            rgb_row[3 * x + 2] = bgra[4 * x];
        }
        JSAMPROW rows[1] = {rgb_row};
        jpeg_write_scanlines(info, rows, 1);
    }
    jpeg_finish_compress(info);
    return true;
}

}  // namespace

// Any format other than bmp or jpeg gets ".png".
const char* image_file_ending(ImageFileFormat format) {
    switch (format) {
    case ImageFileFormat::bmp: return ".bmp";
    case ImageFileFormat::jpeg: return ".jpg";
    default: return ".png";
    }
}

int write_bmp(std::FILE* file, const CgBuffer& buffer) {
    const auto width = static_cast<std::uint32_t>(buffer.width);
    const auto height = static_cast<std::uint32_t>(buffer.height);
    // Each row is 3 bytes per pixel, rounded up to a multiple of 4; width 5 gives 15 bytes, padded
    // to 16.
    const std::uint32_t row_bytes = (3 * width + 3) & ~3u;
    std::uint8_t header[bmp_header_size] = {'B', 'M'};
    // The file size is the header plus the padded rows; a 5x2 image gives 54 + 16 * 2 = 86. Offset
    // 10 holds the pixel data offset and offset 14 the information header size.
    put32(header + 2, bmp_header_size + row_bytes * height);
    put32(header + 10, bmp_header_size);
    put32(header + 14, 40);
    put32(header + 18, width);
    // A positive height means the rows are stored bottom-up, so the loop below writes the last
    // buffer row first.
    put32(header + 22, height);
    // One plane at 24 bits per pixel. Compression, image size, resolution and colour counts stay
    // zero from the initialiser.
    put16(header + 26, 1);
    put16(header + 28, 24);
    if (std::fwrite(header, 1, sizeof header, file) != sizeof header) return -1;
    // The row is zeroed once; bytes past 3 * width are never written, so every row's padding stays
    // zero.
    std::vector<std::uint8_t> row(row_bytes, 0);
    for (int y = buffer.height - 1; y >= 0; --y) {
        const std::uint8_t* bgra = buffer.row(y);
        for (std::uint32_t x = 0; x < width; ++x) {
            row[3 * x] = bgra[4 * x];
            row[3 * x + 1] = bgra[4 * x + 1];
            row[3 * x + 2] = bgra[4 * x + 2];
        }
        if (std::fwrite(row.data(), 1, row.size(), file) != row.size()) return -1;
    }
    return 0;
}

int write_png(std::FILE* file, const CgBuffer& buffer, int level) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_quiet_error, png_quiet_warning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr) {
        // Frees the write struct only when it was made; a null first argument frees nothing.
        png_destroy_write_struct(png != nullptr ? &png : nullptr, nullptr);
        return -1;
    }
    png_init_io(png, file);
    const bool written = png_rows(png, info, buffer, level);
    // Both structs are released whether or not the write succeeded.
    png_destroy_write_struct(&png, &info);
    return written ? 0 : -1;
}

int write_jpeg(std::FILE* file, const CgBuffer& buffer, int quality) {
    jpeg_compress_struct info{};
    JpegErrors errors{};
    // jpeg_std_error installs the standard handlers, so the two overrides must follow it or they
    // would be replaced.
    info.err = jpeg_std_error(&errors.library);
    errors.library.error_exit = jpeg_error_exit;
    errors.library.output_message = jpeg_quiet_message;
    // Allocated outside jpeg_rows so that the longjmp never skips its destructor.
    std::vector<JSAMPLE> rgb_row(static_cast<std::size_t>(buffer.width) * 3);
    const bool written = jpeg_rows(&info, &errors, file, buffer, quality, rgb_row.data());
    jpeg_destroy_compress(&info);
    return written ? 0 : -1;
}

}  // namespace nv
