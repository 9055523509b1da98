// Small JPEG and PNG files made in memory for tests that need real pictures.
#pragma once

#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

namespace nv::test {

// Compresses width x height samples of `components` in `space`, rows top-down; `adjust` may change
// the compressor's settings after the defaults (colour space of the file, markers).
inline std::vector<std::uint8_t> encode_jpeg_samples(int width, int height, int components, J_COLOR_SPACE space,
                                                      const std::vector<std::uint8_t>& samples,
                                                      const std::function<void(jpeg_compress_struct&)>& adjust) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    // libjpeg's standard error manager; its default error_exit ends the process on a fatal error.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates and grows `buffer` and sets `size` as the compression finishes; the buffer
    // is released with std::free below.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = components;
    info.in_color_space = space;
    // jpeg_set_defaults reads in_color_space, so that must be set first; `adjust` runs after it so
    // that the defaults do not overwrite its changes.
    jpeg_set_defaults(&info);
    if (adjust) adjust(info);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // The row type is non-const, but rows are only read. Row y starts at y * width *
        // components: row 2 of a 4-wide RGB picture begins at sample 24.
        JSAMPROW row = const_cast<JSAMPROW>(
            &samples[static_cast<std::size_t>(info.next_scanline) * static_cast<std::size_t>(width * components)]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<std::uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// width x height samples of `components` (1 grey, 3 RGB), rows top-down. A sampling factor of 0
// keeps libjpeg's default for the first component.
inline std::vector<std::uint8_t> encode_jpeg_picture(int width, int height, int components,
                                                     const std::vector<std::uint8_t>& samples, int quality = 100,
                                                     int h_sampling = 0, int v_sampling = 0) {
    // Any component count other than 1 is encoded as RGB.
    return encode_jpeg_samples(width, height, components, components == 1 ? JCS_GRAYSCALE : JCS_RGB, samples,
                               [&](jpeg_compress_struct& info) {
                                   jpeg_set_quality(&info, quality, TRUE);
                                   // Only the first component's factors change, and the other
                                   // components keep theirs, so this sets how finely the first
                                   // component is sampled relative to the rest.
                                   if (h_sampling > 0) info.comp_info[0].h_samp_factor = h_sampling;
                                   if (v_sampling > 0) info.comp_info[0].v_samp_factor = v_sampling;
                               });
}

// A 24-bit bitmap of one colour (0xRRGGBB).
inline std::vector<std::uint8_t> solid_bmp(int width, int height, std::uint32_t rgb) {
    // BMP rows are padded to a multiple of 4 bytes: width 5 needs 15 bytes and rounds up to 16.
    const std::size_t row = (3 * static_cast<std::size_t>(width) + 3) & ~std::size_t{3};
    // 54 bytes of headers: the 14-byte file header and the 40-byte info header, with the pixel
    // rows after them.
    std::vector<std::uint8_t> f(54 + row * static_cast<std::size_t>(height), 0);
    const auto put32 = [&f](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) f[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    f[0] = 'B';
    f[1] = 'M';
    // Header fields by offset: 2 file size, 10 pixel data offset, 14 info header size, 18 width,
    // 22 height, 26 planes, 28 bits per pixel; compression stays 0. A positive height means rows
    // are stored bottom-up, which a solid colour makes irrelevant.
    put32(2, static_cast<std::uint32_t>(f.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(width));
    put32(22, static_cast<std::uint32_t>(height));
    f[26] = 1;
    f[28] = 24;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::size_t at = 54 + row * static_cast<std::size_t>(y) + 3 * static_cast<std::size_t>(x);
            // Pixels are stored blue, green, red, so the low byte of 0xRRGGBB comes first.
            f[at] = static_cast<std::uint8_t>(rgb);
            f[at + 1] = static_cast<std::uint8_t>(rgb >> 8);
            f[at + 2] = static_cast<std::uint8_t>(rgb >> 16);
        }
    }
    return f;
}

// A 2 x 1 32-bit bitmap: one transparent pixel, one half-transparent.
inline std::vector<std::uint8_t> small_bmp() {
    // The file size field stays 0. Two 4-byte pixels make an 8-byte row, already a multiple of 4,
    // so no padding follows.
    std::vector<std::uint8_t> f(54, 0);
    f[0] = 'B';
    f[1] = 'M';
    f[10] = 54;
    f[14] = 40;
    f[18] = 2;
    f[22] = 1;
    f[26] = 1;
    f[28] = 32;
    // Each pixel is blue, green, red, alpha: the first has alpha 0, the second 0x80.
    f.insert(f.end(), {9, 9, 9, 0, 1, 2, 3, 0x80});
    return f;
}

// A solid-colour JPEG.
inline std::vector<std::uint8_t> solid_jpeg(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::vector<std::uint8_t> samples;
    // Interleaved RGB samples, one triple per pixel, in the row order encode_jpeg_picture expects.
    for (int i = 0; i < width * height; ++i) samples.insert(samples.end(), {r, g, b});
    return encode_jpeg_picture(width, height, 3, samples);
}

// width x height RGBA pixels as an 8-bit RGBA PNG.
inline std::vector<std::uint8_t> encode_rgba_png(int width, int height, const std::vector<std::uint8_t>& rgba) {
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng hands each piece of output to this callback, which appends it to the vector given as
    // the io pointer; no flush function is needed for memory.
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* o = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
            o->insert(o->end(), data, data + n);
        },
        nullptr);
    // 8 bits per channel with alpha makes each row width * 4 bytes, which is the stride the row
    // loop below uses.
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, &rgba[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4]);
    // Writes the closing chunks; the vector holds the whole file only after this call.
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

}  // namespace nv::test
