#include "graphics/png_fast_path.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "graphics/png_rows.h"
#include "storage/pack_inflate.h"

namespace nv {

namespace {

constexpr std::uint8_t png_signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::size_t chunk_overhead = 12;  // length, type, check value

// libpng refuses a chunk it would read into memory when it is longer than this.
constexpr std::uint32_t longest_kept_chunk = 8000000;

std::uint32_t read_be32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

bool is_type(const std::uint8_t* type, const char (&name)[5]) { return std::memcmp(type, name, 4) == 0; }

bool letters_only(const std::uint8_t* type) {
    return std::all_of(type, type + 4, [](std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

struct PlainLayout {
    std::uint32_t width = 0, height = 0;
    int channels = 0;
    std::size_t first_image_chunk = 0;  // file offset of the first IDAT chunk
    std::size_t image_chunks = 0;
    std::size_t image_data_bytes = 0;   // in all the IDAT chunks together
    bool alpha = false;

    std::size_t row_bytes() const { return static_cast<std::size_t>(width) * static_cast<std::size_t>(channels); }
    std::size_t filtered_bytes() const { return (row_bytes() + 1) * height; }
};

// Reads the header chunk; false for anything but a plain picture inside the size limit.
bool read_header(const std::uint8_t* data, PlainLayout& layout) {
    layout.width = read_be32(data);
    layout.height = read_be32(data + 4);
    const std::uint8_t depth = data[8], colour_type = data[9];
    if (layout.width == 0 || layout.height == 0 || layout.width > static_cast<std::uint32_t>(image_size_limit) ||
        layout.height > static_cast<std::uint32_t>(image_size_limit))
        return false;
    if (depth != 8 || data[10] != 0 || data[11] != 0 || data[12] != 0) return false;  // compression, filter, interlace
    switch (colour_type) {
    case 0: layout.channels = 1; break;
    case 2: layout.channels = 3; break;
    case 4: layout.channels = 2; break;
    case 6: layout.channels = 4; break;
    default: return false;  // palettes go the general way
    }
    layout.alpha = colour_type == 4 || colour_type == 6;
    return true;
}

// libpng refuses an image data chunk longer than the stored (uncompressed) blocks of the whole
// image would need; no encoder writes one.
bool image_chunk_length_usual(const PlainLayout& layout, std::uint32_t length) {
    const std::size_t filtered = layout.filtered_bytes();
    const std::size_t block = std::min<std::size_t>(layout.row_bytes() + 1, 32566);
    return length <= filtered + 6 + 5 * (filtered / block + 1);
}

// Walks the chunks: true when the file is one this path decodes, with `layout` filled in.
bool read_plain_layout(FileBytes file, PlainLayout& layout) {
    if (file.size() < sizeof png_signature || std::memcmp(file.data(), png_signature, sizeof png_signature) != 0)
        return false;
    std::size_t pos = sizeof png_signature;
    bool header_seen = false, image_data_ended = false;
    for (;;) {
        if (file.size() - pos < chunk_overhead) return false;
        const std::uint8_t* chunk = file.data() + pos;
        const std::uint32_t length = read_be32(chunk);
        const std::uint8_t* type = chunk + 4;
        if (length > 0x7FFFFFFFu || length > file.size() - pos - chunk_overhead) return false;
        if (!letters_only(type)) return false;
        const std::uint32_t stored_check = read_be32(type + 4 + length);
        if (libdeflate_crc32(0, type, 4 + static_cast<std::size_t>(length)) != stored_check) return false;
        const bool critical = (type[0] & 0x20) == 0, reserved = (type[2] & 0x20) != 0;
        if (reserved) return false;

        if (!header_seen) {
            if (!is_type(type, "IHDR") || length != 13 || !read_header(type + 4, layout)) return false;
            header_seen = true;
        } else if (is_type(type, "IDAT")) {
            if (image_data_ended || !image_chunk_length_usual(layout, length)) return false;
            if (layout.image_chunks++ == 0) layout.first_image_chunk = pos;
            layout.image_data_bytes += length;
        } else if (is_type(type, "IEND")) {
            return length == 0 && layout.image_chunks > 0 && pos + chunk_overhead == file.size();
        } else {
            // Any other critical chunk (a second header, a palette) and the chunks that change
            // the pixels libpng gives are for the general readers; other ancillary chunks are
            // skipped, as both libraries skip or merely record them.
            if (critical || is_type(type, "tRNS") || is_type(type, "gAMA") || length > longest_kept_chunk) return false;
            if (layout.image_chunks > 0) image_data_ended = true;
        }
        pos += chunk_overhead + length;
    }
}

// Frees libdeflate's decompressor on every path. One is made per call: it is a small
// allocation, and keeping one per thread measured no faster.
struct Decompressor {
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    ~Decompressor() {
        if (d != nullptr) libdeflate_free_decompressor(d);
    }
};

// Inflates the joined image data into exactly `out_bytes`; false unless the zlib stream gives
// exactly that many bytes, ends with a right check value and is all the data there is.
bool inflate_image_data(FileBytes file, const PlainLayout& layout, std::uint8_t* out, std::size_t out_bytes) {
    std::vector<std::uint8_t> joined;
    const std::uint8_t* stream = file.data() + layout.first_image_chunk + 8;
    if (layout.image_chunks > 1) {
        try {
            joined.reserve(layout.image_data_bytes);
        } catch (const std::bad_alloc&) {
            return false;
        }
        std::size_t pos = layout.first_image_chunk;
        for (std::size_t i = 0; i < layout.image_chunks; ++i) {
            const std::uint32_t length = read_be32(file.data() + pos);
            joined.insert(joined.end(), file.data() + pos + 8, file.data() + pos + 8 + length);
            pos += chunk_overhead + length;
        }
        stream = joined.data();
    }
    Decompressor decompressor;
    if (decompressor.d == nullptr) return false;
    std::size_t consumed = 0;
    const libdeflate_result r = libdeflate_zlib_decompress_ex(decompressor.d, stream, layout.image_data_bytes, out,
                                                              out_bytes, &consumed, nullptr);
    return r == LIBDEFLATE_SUCCESS && consumed == layout.image_data_bytes;
}

}  // namespace

bool decode_plain_png(FileBytes file, LayerImage& image, std::string_view name, int& result) {
    PlainLayout layout;
    if (!read_plain_layout(file, layout)) return false;
    // Deflate cannot give more than about a thousand bytes a byte: a file too short for its
    // declared size is damaged, and nothing is allocated for it.
    const std::size_t filtered_bytes = layout.filtered_bytes();
    if (!pack::inflated_size_possible(layout.image_data_bytes, filtered_bytes)) return false;
    std::unique_ptr<std::uint8_t[]> filtered(new (std::nothrow) std::uint8_t[filtered_bytes]);
    if (filtered == nullptr || !inflate_image_data(file, layout, filtered.get(), filtered_bytes)) return false;

    const std::size_t row_bytes = layout.row_bytes();
    for (std::size_t y = 0; y < layout.height; ++y)
        if (filtered[y * (row_bytes + 1)] >= png_filter_count) return false;

    // The buffer is the one the general readers would fill: its allocation and its report are
    // the same.
    const int width = static_cast<int>(layout.width), height = static_cast<int>(layout.height);
    if (allocate_cg_buffer(image.buffer, width, height, name) != 0) {
        result = -1;
        return true;
    }
    const std::vector<std::uint8_t> zero_row(row_bytes, 0);
    const std::uint8_t* above = zero_row.data();
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = filtered.get() + static_cast<std::size_t>(y) * (row_bytes + 1);
        unfilter_png_row(static_cast<PngFilter>(row[0]), row + 1, above, row_bytes, layout.channels);
        png_row_to_bgra(image.buffer.row(y), row + 1, layout.width, layout.channels);
        above = row + 1;
    }
    image.alpha_flag = layout.alpha;
    result = 0;
    return true;
}

}  // namespace nv
