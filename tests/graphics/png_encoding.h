// PNG files made by the tests: pictures encoded with libpng, and the chunks of a file taken
// apart and put back together (with their check values made right) so a test can damage one.
#pragma once

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace nv::test {

struct PngPicture {
    int width = 1, height = 1, colour_type = PNG_COLOR_TYPE_RGB, bit_depth = 8;
    bool interlaced = false;
    std::vector<std::vector<std::uint8_t>> rows;  // packed as PNG stores them
    std::vector<png_color> palette;
    std::vector<std::uint8_t> transparency;       // palette alpha values
    double gamma = 0;                             // written as gAMA when non-zero
    int filters = 0;                              // PNG_FILTER_* to allow; 0 leaves libpng's choice
};

inline void append_bytes(png_structp png, png_bytep data, png_size_t n) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

inline std::vector<std::uint8_t> encode_png(const PngPicture& picture) {
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        ADD_FAILURE() << "png encode failed";
        return {};
    }
    png_set_write_fn(png, &out, append_bytes, nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height), picture.bit_depth,
                 picture.colour_type, picture.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!picture.palette.empty()) png_set_PLTE(png, info, picture.palette.data(), static_cast<int>(picture.palette.size()));
    if (!picture.transparency.empty())
        png_set_tRNS(png, info, picture.transparency.data(), static_cast<int>(picture.transparency.size()), nullptr);
    if (picture.gamma != 0) png_set_gAMA(png, info, picture.gamma);
    if (picture.filters != 0) png_set_filter(png, PNG_FILTER_TYPE_BASE, picture.filters);
    png_write_info(png, info);
    std::vector<png_bytep> rows;
    for (const auto& r : picture.rows) rows.push_back(const_cast<png_bytep>(r.data()));
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

struct PngChunk {
    std::string type;
    std::vector<std::uint8_t> data;
    std::uint32_t check_damage = 0;  // XORed into the check value written
};

// The chunks after the signature, as stored (the check values are not looked at).
inline std::vector<PngChunk> png_chunks(const std::vector<std::uint8_t>& file) {
    std::vector<PngChunk> chunks;
    for (std::size_t pos = 8; pos + 12 <= file.size();) {
        const std::uint32_t length = static_cast<std::uint32_t>(file[pos] << 24 | file[pos + 1] << 16 | file[pos + 2] << 8 | file[pos + 3]);
        if (length > file.size() - pos - 12) break;
        const auto data = file.begin() + static_cast<std::ptrdiff_t>(pos + 8);
        chunks.push_back({std::string(file.begin() + static_cast<std::ptrdiff_t>(pos + 4), data), {data, data + length}});
        pos += 12 + length;
    }
    return chunks;
}

// The signature, then each chunk with its length and check value.
inline std::vector<std::uint8_t> png_file(const std::vector<PngChunk>& chunks) {
    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const auto put32 = [&out](std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
    };
    for (const PngChunk& c : chunks) {
        put32(static_cast<std::uint32_t>(c.data.size()));
        out.insert(out.end(), c.type.begin(), c.type.end());
        out.insert(out.end(), c.data.begin(), c.data.end());
        uLong crc = ::crc32(0, reinterpret_cast<const Bytef*>(c.type.data()), 4);
        // (zlib gives the starting value for a null pointer, which an empty vector may give)
        if (!c.data.empty()) crc = ::crc32(crc, c.data.data(), static_cast<uInt>(c.data.size()));
        put32(static_cast<std::uint32_t>(crc) ^ c.check_damage);
    }
    return out;
}

}  // namespace nv::test
