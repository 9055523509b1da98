// The BMP decoder: uncompressed bitmaps of 1, 4, 8, 16, 24 and 32 bits per pixel, bottom-up.
#include <algorithm>
#include <array>
#include <cstring>

#include "engine/error_report.h"
#include "graphics/image_decoders.h"

namespace nv {

namespace {

constexpr std::size_t file_header_size = 14;
constexpr std::size_t info_header_size = 40;

std::uint32_t u32_at(FileBytes f, std::size_t at) {
    return static_cast<std::uint32_t>(f[at]) | static_cast<std::uint32_t>(f[at + 1]) << 8 |
           static_cast<std::uint32_t>(f[at + 2]) << 16 | static_cast<std::uint32_t>(f[at + 3]) << 24;
}
std::uint16_t u16_at(FileBytes f, std::size_t at) {
    return static_cast<std::uint16_t>(f[at] | f[at + 1] << 8);
}

std::size_t row_stride(int bits, std::size_t width) {
    switch (bits) {
    case 1: return ((width + 31) >> 5) * 4;
    case 4: return ((width + 7) >> 3) * 4;
    case 8: return (width + 3) & ~std::size_t{3};
    case 16: return (width * 2 + 3) & ~std::size_t{3};
    case 24: return (width * 3 + 3) & ~std::size_t{3};
    default: return width * 4;
    }
}

// One channel of a 16-bit pixel described by a bit mask, scaled to 0..255.
struct ChannelMask {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t max = 0;

    explicit ChannelMask(std::uint32_t m) : mask(m) {
        if (m == 0) return;
        while (((m >> shift) & 1) == 0) ++shift;
        max = m >> shift;
    }
    std::uint8_t scale(std::uint32_t pixel) const {
        if (max == 0) return 0;
        return static_cast<std::uint8_t>((((pixel & mask) >> shift) * 255 + max / 2) / max);
    }
};

}  // namespace

int decode_bmp(FileBytes file, LayerImage& image, std::string_view name) {
    if (file.size() < 2 || file[0] != 'B' || file[1] != 'M') {
        report_error_at(100070, true, name);
        return -1;
    }
    // A file too short for its headers, or whose pixel data lies outside it, is refused as a
    // bad pixel data offset.
    if (file.size() < file_header_size + info_header_size) {
        report_error_at(100080, true, name);
        return -1;
    }
    const std::uint32_t data_offset = u32_at(file, 10);
    if (data_offset < 11) {
        report_error_at(100080, true, name);
        return -1;
    }
    const std::uint32_t header_size = u32_at(file, 14);
    const auto width = static_cast<std::int32_t>(u32_at(file, 18));
    const auto height = static_cast<std::int32_t>(u32_at(file, 22));
    const int bits = u16_at(file, 28);
    const std::uint32_t compression = u32_at(file, 30);
    const std::uint32_t colours_used = u32_at(file, 46);

    if (width > image_size_limit || height > image_size_limit || width < 0) {
        report_error_at(100091, true, name);
        return -1;
    }
    if (height < 0) {
        report_error_at(100092, true, name);
        return -1;
    }
    const bool paletted = bits == 1 || bits == 4 || bits == 8;
    // Other bit counts and run-length encoded palette images are not supported.
    if ((!paletted && bits != 16 && bits != 24 && bits != 32) ||
        ((bits == 4 || bits == 8) && compression != 0)) {
        report_error_at(100090, true, name);
        return -1;
    }
    const std::size_t stride = row_stride(bits, static_cast<std::size_t>(width));
    if (data_offset > file.size() || stride * static_cast<std::size_t>(height) > file.size() - data_offset) {
        report_error_at(100080, true, name);
        return -1;
    }

    if (allocate_cg_buffer(image.buffer, width, height, name) != 0) return -1;
    CgBuffer& cg = image.buffer;

    std::array<std::uint32_t, 256> palette;
    palette.fill(0xFF000000u);
    if (paletted) {
        const std::size_t size = std::size_t{1} << bits;
        const std::size_t count = std::min<std::size_t>(colours_used == 0 ? size : colours_used, size);
        // The palette follows the info header, whatever its version; headers shorter than the
        // 40-byte one are read as if they had that size.
        const std::size_t start = file_header_size + std::max<std::size_t>(header_size, info_header_size);
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t at = start + 4 * i;
            if (at > file.size() - 4) break;
            palette[i] |= u32_at(file, at);
        }
    }

    // Bit masks of 16-bit pixels: 5-5-5 unless the masks follow the 40-byte header.
    std::uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
    if (bits == 16 && compression == 3 && file.size() >= 66)
        for (int i = 0; i < 3; ++i) masks[i] = u32_at(file, 54 + 4 * i);
    const ChannelMask red(masks[0]), green(masks[1]), blue(masks[2]);

    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = file.data() + data_offset + stride * static_cast<std::size_t>(y);
        std::uint8_t* out = cg.row(height - 1 - y);
        for (int x = 0; x < width; ++x) {
            std::uint8_t* px = out + 4 * x;
            std::uint32_t colour;
            switch (bits) {
            case 1: colour = palette[(in[x / 8] >> (7 - x % 8)) & 1]; break;
            case 4: colour = palette[x % 2 == 0 ? in[x / 2] >> 4 : in[x / 2] & 0x0F]; break;
            case 8: colour = palette[in[x]]; break;
            case 16: {
                const std::uint32_t v = static_cast<std::uint32_t>(in[2 * x] | in[2 * x + 1] << 8);
                px[0] = blue.scale(v);
                px[1] = green.scale(v);
                px[2] = red.scale(v);
                px[3] = 0xFF;
                continue;
            }
            case 24:
                px[0] = in[3 * x];
                px[1] = in[3 * x + 1];
                px[2] = in[3 * x + 2];
                px[3] = 0xFF;
                continue;
            default: std::memcpy(px, in + 4 * x, 4); continue;
            }
            std::memcpy(px, &colour, 4);  // palette entries are B, G, R, A in memory order
        }
    }
    if (bits == 32) image.alpha_flag = true;
    return 0;
}

}  // namespace nv
