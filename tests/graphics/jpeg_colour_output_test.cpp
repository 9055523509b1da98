// The JPEG decoder's colour pictures equal libjpeg's plain RGB output turned into B, G, R, 0xFF,
// whichever output path the decoder takes, for every chroma subsampling.
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>

#include <gtest/gtest.h>

#include <vector>

#include "graphics/image_decoders.h"
#include "support/picture_files.h"
#include "support/test_engine.h"

namespace nv {
namespace {

// Encodes three-component RGB at quality 85 with the given horizontal and vertical sampling
// factors.
std::vector<std::uint8_t> encode(int width, int height, int h_sampling, int v_sampling,
                                 const std::vector<std::uint8_t>& rgb) {
    return test::encode_jpeg_picture(width, height, 3, rgb, 85, h_sampling, v_sampling);
}

// Decodes with libjpeg directly, using the standard error manager, and asks for RGB output between
// reading the header and starting decompression. Each R, G, B triple is reordered to B, G, R, 0xFF
// to match the decoder's pixel layout.
std::vector<std::uint8_t> reference_bgra(const std::vector<std::uint8_t>& file) {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(info.output_width) * 3), out;
    while (info.output_scanline < info.output_height) {
        JSAMPROW r = row.data();
        jpeg_read_scanlines(&info, &r, 1);
        for (std::size_t x = 0; x < info.output_width; ++x) out.insert(out.end(), {row[3 * x + 2], row[3 * x + 1], row[3 * x], 0xFF});
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return out;
}

TEST(JpegColourOutput, EqualsTheLibrarysRgbOutputForEverySubsampling) {
    test::TestEngine engine;
    const int width = 37, height = 23;  // odd sizes: partial blocks and upsampling edges
    std::vector<std::uint8_t> rgb;
    // The uint8 casts wrap, so neighbouring pixels differ sharply in red and green while blue
    // changes by row, exercising every channel.
    for (int i = 0; i < width * height; ++i) {
        rgb.insert(rgb.end(), {static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(i * 13 + 5),
                               static_cast<std::uint8_t>((i / width) * 11)});
    }
    // The sampling factors cover full-resolution chroma (1x1), horizontal halving (2x1), both
    // directions (2x2) and vertical only (1x2).
    for (const auto& [h, v] : {std::pair{1, 1}, {2, 1}, {2, 2}, {1, 2}}) {
        const std::vector<std::uint8_t> file = encode(width, height, h, v, rgb);
        LayerImage image;
        int components = 0;
        ASSERT_EQ(decode_jpeg(file, image, "t.jpg", &components), 0);
        EXPECT_EQ(components, 3);
        // Only the first image_bytes bytes of the pixel store are compared, which is the part that
        // holds the picture.
        const std::vector<std::uint8_t> decoded(image.buffer.pixels.begin(),
                                                image.buffer.pixels.begin() + static_cast<std::ptrdiff_t>(image.buffer.image_bytes()));
        EXPECT_EQ(decoded, reference_bgra(file)) << "sampling " << h << "x" << v;
    }
}

}  // namespace
}  // namespace nv
