// The JPEG decoder on images encoded here with libjpeg.
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include <jpeglib.h>

#include "support/picture_files.h"
#include "tests/graphics/decoder_test_support.h"

namespace nv::test {
namespace {

std::vector<std::uint8_t> encode_jpeg(int width, int height, int components, const std::vector<std::uint8_t>& samples) {
    return encode_jpeg_picture(width, height, components, samples);
}

// How a print tool stores CMYK: with the Adobe marker and inverted samples (Photoshop), as
// YCCK under the same marker, or as plain ink amounts without the marker.
enum class CmykForm { adobe_inverted, adobe_ycck, plain };

// `ink` holds C, M, Y, K amounts (255 = full ink) for every pixel, rows top-down.
std::vector<std::uint8_t> encode_cmyk_jpeg(int width, int height, const std::vector<std::uint8_t>& ink, CmykForm form) {
    std::vector<std::uint8_t> samples = ink;
    if (form != CmykForm::plain) {
        for (std::uint8_t& v : samples) v = static_cast<std::uint8_t>(255 - v);
    }
    return encode_jpeg_samples(width, height, 4, JCS_CMYK, samples, [form](jpeg_compress_struct& info) {
        if (form == CmykForm::adobe_ycck) jpeg_set_colorspace(&info, JCS_YCCK);
        info.write_Adobe_marker = form != CmykForm::plain;
        jpeg_set_quality(&info, 100, TRUE);
    });
}

using JpegDecoder = DecoderTest;

TEST_F(JpegDecoder, OneComponentComesOutAsOpaqueGrey) {
    std::vector<std::uint8_t> grey(16 * 8);
    for (std::size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<std::uint8_t>(i < 64 ? 40 : 200);
    LayerImage image;
    ASSERT_EQ(decode_jpeg(encode_jpeg(16, 8, 1, grey), image, "g.jpg"), 0);
    EXPECT_EQ(image.buffer.width, 16);
    EXPECT_EQ(image.buffer.height, 8);
    EXPECT_FALSE(image.alpha_flag);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 16; ++x) {
            const std::uint32_t p = pixel_at(image, x, y);
            ASSERT_EQ(p >> 24, 0xFFu);
            ASSERT_EQ(p & 0xFF, (p >> 8) & 0xFF);
            ASSERT_EQ(p & 0xFF, (p >> 16) & 0xFF);
            ASSERT_NEAR(static_cast<int>(p & 0xFF), y < 4 ? 40 : 200, 3) << x << "," << y;
        }
    }
}

TEST_F(JpegDecoder, RgbSamplesBecomeBlueGreenRed) {
    std::vector<std::uint8_t> rgb;
    for (int i = 0; i < 8 * 8; ++i) rgb.insert(rgb.end(), {250, 128, 5});
    LayerImage image;
    ASSERT_EQ(decode_jpeg(encode_jpeg(8, 8, 3, rgb), image, "c.jpg"), 0);
    const std::uint32_t p = pixel_at(image, 3, 3);
    EXPECT_EQ(p >> 24, 0xFFu);
    EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), 250, 3);
    EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), 128, 3);
    EXPECT_NEAR(static_cast<int>(p & 0xFF), 5, 3);
}

// Solid 16 x 16 patches (whole blocks even with subsampled chroma), each an ink mix with the
// colour a viewer shows for it.
TEST_F(JpegDecoder, CmykAndYcckPicturesComeOutAsRgbInEveryForm) {
    struct Patch {
        std::uint8_t c, m, y, k;
        std::uint8_t r, g, b;
    };
    const Patch patches[] = {
        {0, 0, 0, 0, 255, 255, 255},       {255, 0, 0, 0, 0, 255, 255},     {0, 255, 255, 0, 255, 0, 0},
        {0, 0, 0, 128, 127, 127, 127},     {51, 102, 153, 51, 163, 122, 82}, {0, 0, 0, 255, 0, 0, 0},
    };
    const int count = static_cast<int>(std::size(patches));
    const int width = 16 * count, height = 16;
    std::vector<std::uint8_t> ink;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Patch& p = patches[x / 16];
            ink.insert(ink.end(), {p.c, p.m, p.y, p.k});
        }
    for (const CmykForm form : {CmykForm::adobe_inverted, CmykForm::adobe_ycck, CmykForm::plain}) {
        SCOPED_TRACE(static_cast<int>(form));
        LayerImage image;
        int components = 0;
        ASSERT_EQ(decode_jpeg(encode_cmyk_jpeg(width, height, ink, form), image, "cmyk.jpg", &components), 0);
        EXPECT_EQ(components, 4);
        EXPECT_FALSE(image.alpha_flag);
        for (int i = 0; i < count; ++i) {
            const std::uint32_t px = pixel_at(image, 16 * i + 7, 7);
            EXPECT_EQ(px >> 24, 0xFFu) << i;
            EXPECT_NEAR(static_cast<int>((px >> 16) & 0xFF), patches[i].r, 4) << i;
            EXPECT_NEAR(static_cast<int>((px >> 8) & 0xFF), patches[i].g, 4) << i;
            EXPECT_NEAR(static_cast<int>(px & 0xFF), patches[i].b, 4) << i;
        }
    }
}

TEST_F(JpegDecoder, RefusesOversizedTruncatedAndForeignData) {
    LayerImage image;
    EXPECT_NE(decode_jpeg(encode_jpeg(8193, 1, 1, std::vector<std::uint8_t>(8193, 9)), image, "w.jpg"), 0);
    EXPECT_EQ(take_error(), 100091u);

    std::vector<std::uint8_t> noise(32 * 32 * 3);
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
    const auto good = encode_jpeg(32, 32, 3, noise);
    // A file cut inside the header fails; one cut inside the data still ends, padded by the
    // end-of-image marker the source hands over instead of reading past the file.
    for (std::size_t cut : {std::size_t{0}, std::size_t{2}, std::size_t{100}}) {
        const std::vector<std::uint8_t> truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_NE(decode_jpeg(truncated, image, "t.jpg"), 0) << cut;
        EXPECT_EQ(take_error(), 0u) << "the loader reports JPEG failures";
    }
    const std::vector<std::uint8_t> cut_data(good.begin(), good.end() - 200);
    EXPECT_EQ(decode_jpeg(cut_data, image, "t.jpg"), 0);
    const std::vector<std::uint8_t> foreign = {'B', 'M', 1, 2, 3, 4};
    EXPECT_NE(decode_jpeg(foreign, image, "f.jpg"), 0);
}

}  // namespace
}  // namespace nv::test
