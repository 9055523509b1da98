// The BMP, PNG and JPEG writers: the exact BMP layout, what the PNG carries, the JPEG's
// quantisation for the quality asked for, and pixels read back by the decoders.
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "graphics/image_decoders.h"
#include "graphics/image_writers.h"
#include "support/test_engine.h"

namespace nv {
namespace {

// A width x height buffer whose pixel (x, y) is blue 10x+y, green 100+y, red 200+x, alpha 50+x+y.
CgBuffer numbered_buffer(int width, int height) {
    // The pixel bytes are stored as blue, green, red, alpha. The uint8 casts wrap, so for example
    // blue 10x+y at x=30 becomes 300 mod 256 = 44. For pixel (2, 1) the bytes are 21, 101, 202,
    // 53.
    CgBuffer b;
    b.width = width;
    b.height = height;
    b.pixels.assign(b.image_bytes(), 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = b.row(y) + 4 * x;
            p[0] = static_cast<std::uint8_t>(10 * x + y);
            p[1] = static_cast<std::uint8_t>(100 + y);
            p[2] = static_cast<std::uint8_t>(200 + x);
            p[3] = static_cast<std::uint8_t>(50 + x + y);
        }
    }
    return b;
}

// Runs `write` on an unnamed temporary file and stores its return value in *result when a pointer
// is given. It then flushes, rewinds and reads every byte back, so the caller gets exactly what
// the writer produced.
std::vector<std::uint8_t> written(const std::function<int(std::FILE*)>& write, int* result = nullptr) {
    std::FILE* f = std::tmpfile();
    const int r = write(f);
    if (result != nullptr) *result = r;
    std::fflush(f);
    std::vector<std::uint8_t> bytes;
    std::rewind(f);
    for (int c = std::fgetc(f); c != EOF; c = std::fgetc(f)) bytes.push_back(static_cast<std::uint8_t>(c));
    std::fclose(f);
    return bytes;
}

// Reads a little-endian 32-bit value. The top byte is widened to uint32 before the 24-bit shift,
// so a byte of 0x80 or more cannot push into the sign bit of an int.
std::uint32_t u32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// Each row holds 3 pixels of 3 bytes, which is 9 bytes padded to 12. Two rows make 24 bytes, and
// with the 54-byte header the file is 78 bytes.
TEST(ImageWriters, ThreeByTwoBmpIsTheSeventyEightByteFile) {
    const CgBuffer buffer = numbered_buffer(3, 2);
    const std::vector<std::uint8_t> f = written([&](std::FILE* out) { return write_bmp(out, buffer); });
    ASSERT_EQ(f.size(), 78u);
    // The expected header has the file size at offset 2 and the pixel-data offset 54 at offset 10.
    // It has the 40-byte info header size at 14, width 3 at 18 and a positive height 2 at 22,
    // which means rows run bottom-up. Planes 1 sit at 26 and 24 bits per pixel at 28. Every other
    // field, compression included, must be zero.
    std::vector<std::uint8_t> header(54, 0);
    header[0] = 'B';
    header[1] = 'M';
    header[2] = 78;
    header[10] = 54;
    header[14] = 40;
    header[18] = 3;
    header[22] = 2;
    header[26] = 1;
    header[28] = 24;
    EXPECT_EQ(std::vector<std::uint8_t>(f.begin(), f.begin() + 54), header);
    // Bottom row first: blue, green, red of each pixel, then three zero bytes.
    const std::vector<std::uint8_t> rows = {1, 101, 200, 11, 101, 201, 21, 101, 202, 0, 0, 0,
                                            0, 100, 200, 10, 100, 201, 20, 100, 202, 0, 0, 0};
    EXPECT_EQ(std::vector<std::uint8_t>(f.begin() + 54, f.end()), rows);
}

TEST(ImageWriters, BmpRowsArePaddedToFourBytes) {
    test::TestEngine engine;
    for (const int width : {1, 2, 3, 4, 5}) {
        const std::vector<std::uint8_t> f =
            written([&](std::FILE* out) { return write_bmp(out, numbered_buffer(width, 3)); });
        // Rows of 3*width bytes are rounded up to a multiple of 4. For width 5: (15 + 3) / 4 * 4 =
        // 16 bytes, so the file is 54 + 48 = 102 bytes.
        const std::size_t row = (3 * static_cast<std::size_t>(width) + 3) / 4 * 4;
        EXPECT_EQ(f.size(), 54 + 3 * row) << width;
        // The size field at offset 2 must agree with the real file length for every width.
        EXPECT_EQ(u32(f, 2), f.size()) << width;
        // The decoder reads the file back to the same colours, opaque.
        LayerImage image;
        // Only the blue, green and red bytes are compared, because a 24-bit BMP stores no alpha.
        ASSERT_EQ(decode_bmp({f.data(), f.size()}, image, "w.bmp"), 0);
        const CgBuffer expected = numbered_buffer(width, 3);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c) EXPECT_EQ(image.buffer.row(y)[4 * x + c], expected.row(y)[4 * x + c]);
    }
}

// colour_type and interlace default to -1, so a failed read, which returns a default PngFacts,
// cannot pass for a valid RGBA image. Its size fields are 0 as well.
struct PngFacts {
    png_uint_32 width = 0, height = 0;
    int bit_depth = 0, colour_type = -1, interlace = -1;
    png_fixed_point gamma = 0;
    std::vector<std::uint8_t> rgba;
};

// Reads the PNG from memory through a custom read callback. Any libpng error, including a short
// read, jumps back to the setjmp, which frees the structs and returns empty facts.
PngFacts read_png_facts(const std::vector<std::uint8_t>& file) {
    PngFacts facts;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    struct Input {
        const std::vector<std::uint8_t>* data;
        std::size_t pos;
    } input{&file, 0};
    // The lambda captures nothing, so it converts to the plain function pointer libpng needs. Its
    // read position lives in `input`, which is reached through the io pointer.
    png_set_read_fn(png, &input, [](png_structp p, png_bytep out, png_size_t n) {
        auto* in = static_cast<Input*>(png_get_io_ptr(p));
        // The test is written as size - pos rather than pos + n, so a huge n cannot overflow the
        // sum and slip past it.
        if (n > in->data->size() - in->pos) png_error(p, "short");
        std::copy_n(in->data->begin() + static_cast<std::ptrdiff_t>(in->pos), n, out);
        in->pos += n;
    });
    // setjmp must be armed before png_read_info and png_read_row, because libpng reports errors by
    // jumping here.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return PngFacts{};
    }
    png_read_info(png, info);
    png_get_IHDR(png, info, &facts.width, &facts.height, &facts.bit_depth, &facts.colour_type, &facts.interlace,
                 nullptr, nullptr);
    png_get_gAMA_fixed(png, info, &facts.gamma);
    // Rows are read without transforms into 4 bytes per pixel. That is only right for 8-bit
    // non-interlaced RGBA, which the test checks field by field.
    facts.rgba.resize(static_cast<std::size_t>(facts.width) * facts.height * 4);
    for (png_uint_32 y = 0; y < facts.height; ++y) png_read_row(png, &facts.rgba[y * facts.width * 4], nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return facts;
}

TEST(ImageWriters, PngIsEightBitRgbaWithGammaAndTheBuffersPixels) {
    const CgBuffer buffer = numbered_buffer(5, 4);
    for (const int level : {0, 5, 9}) {
        const std::vector<std::uint8_t> f = written([&](std::FILE* out) { return write_png(out, buffer, level); });
        const PngFacts facts = read_png_facts(f);
        EXPECT_EQ(facts.width, 5u);
        EXPECT_EQ(facts.height, 4u);
        EXPECT_EQ(facts.bit_depth, 8);
        EXPECT_EQ(facts.colour_type, PNG_COLOR_TYPE_RGB_ALPHA);
        EXPECT_EQ(facts.interlace, PNG_INTERLACE_NONE);
        // The gAMA chunk stores gamma times 100000. 1/2.2 = 0.454545... rounds to 45455.
        EXPECT_EQ(facts.gamma, 45455);
        ASSERT_EQ(facts.rgba.size(), 5u * 4 * 4);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 5; ++x) {
                const std::uint8_t* want = buffer.row(y) + 4 * x;
                const std::uint8_t* got = &facts.rgba[(static_cast<std::size_t>(y) * 5 + x) * 4];
                // The PNG stores red, green, blue, alpha while the buffer holds blue, green, red,
                // alpha, so got[0] is compared with want[2].
                EXPECT_EQ((std::vector<int>{got[0], got[1], got[2], got[3]}),
                          (std::vector<int>{want[2], want[1], want[0], want[3]}))
                    << x << "," << y << " level " << level;
            }
        }
    }
    // Level 0 stores the rows; level 9 squeezes a repetitive picture.
    CgBuffer flat = numbered_buffer(64, 64);
    // Setting every byte to 7 makes all 64 x 64 pixels identical, the most compressible case.
    std::fill(flat.pixels.begin(), flat.pixels.end(), 7);
    const auto stored = written([&](std::FILE* out) { return write_png(out, flat, 0); });
    const auto squeezed = written([&](std::FILE* out) { return write_png(out, flat, 9); });
    // At level 0 the rows are stored uncompressed, so the file exceeds the 16384 raw pixel bytes
    // because of the per-row filter bytes and chunk framing.
    EXPECT_GT(stored.size(), 64u * 64 * 4);
    EXPECT_LT(squeezed.size(), 500u);
}

// The first quantisation table of a JPEG file (64 values, in file order) and whether the file
// is baseline (a SOF0 frame and 8-bit tables).
struct JpegTables {
    std::vector<int> first_table;
    bool baseline = false;
};

// Walks the marker segments that follow the 2-byte start marker. Each big-endian length counts its
// own two bytes, so the next marker sits at at + 2 + length. A DQT segment (0xDB) gives its first
// 64 values only when the precision nibble is 0, meaning 8-bit, and the segment is long enough. A
// SOF0 (0xC0) frame sets baseline. The walk stops at SOS (0xDA) because entropy-coded data
// follows.
JpegTables jpeg_tables(const std::vector<std::uint8_t>& f) {
    JpegTables t;
    std::size_t at = 2;
    while (at + 4 <= f.size() && f[at] == 0xFF) {
        const std::uint8_t marker = f[at + 1];
        const std::size_t length = static_cast<std::size_t>(f[at + 2] << 8 | f[at + 3]);
        if (marker == 0xDB && t.first_table.empty() && at + 4 + 65 <= f.size() && (f[at + 4] >> 4) == 0)
            t.first_table.assign(f.begin() + static_cast<std::ptrdiff_t>(at + 5), f.begin() + static_cast<std::ptrdiff_t>(at + 69));
        if (marker == 0xC0) t.baseline = true;
        if (marker == 0xDA) break;
        at += 2 + length;
    }
    return t;
}

TEST(ImageWriters, JpegQualityChoosesTheQuantisationAndStaysBaseline) {
    const CgBuffer buffer = numbered_buffer(16, 16);
    struct Case {
        int quality;
        int first_value;  // the luminance table's DC value: 16 scaled by the quality, 1..255
    };
    // Traced with the usual quality scaling of the base value 16. Quality 90 scales by 200 - 180 =
    // 20%, giving 3.2, so 3. Quality 1 scales by 5000%, giving 800, held to 255. Quality 100
    // scales by 0% and is raised to the minimum of 1.
    for (const Case c : {Case{1, 255}, Case{90, 3}, Case{100, 1}}) {
        int result = -1;
        const auto f = written([&](std::FILE* out) { return write_jpeg(out, buffer, c.quality); }, &result);
        // A writer returns 0 when the whole file was written.
        EXPECT_EQ(result, 0);
        const JpegTables t = jpeg_tables(f);
        ASSERT_EQ(t.first_table.size(), 64u) << c.quality;
        EXPECT_EQ(t.first_table[0], c.first_value) << c.quality;
        EXPECT_TRUE(t.baseline) << c.quality;
    }
}

TEST(ImageWriters, JpegReadsBackCloseToTheBuffer) {
    // Blue and green become gentle gradients and red a constant, so the picture has no sharp
    // edges. That lets a quality-100 round trip stay within 6 levels per channel.
    CgBuffer smooth = numbered_buffer(16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            std::uint8_t* p = smooth.row(y) + 4 * x;
            p[0] = static_cast<std::uint8_t>(8 * x);
            p[1] = static_cast<std::uint8_t>(8 * y);
            p[2] = 180;
        }
    const auto f = written([&](std::FILE* out) { return write_jpeg(out, smooth, 100); });
    test::TestEngine engine;
    LayerImage image;
    ASSERT_EQ(decode_jpeg({f.data(), f.size()}, image, "w.jpg"), 0);
    ASSERT_EQ(image.buffer.width, 16);
    int worst = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(image.buffer.row(y)[4 * x + c] - smooth.row(y)[4 * x + c]));
    EXPECT_LE(worst, 6);
}

TEST(ImageWriters, WriteFailuresComeBackAsMinusOne) {
    // A stream opened only for reading takes no bytes: each writer says so instead of crashing.
    const std::string path = test::make_temp_folder("writers") + "r.bin";
    // The file gets one byte so that opening it with "rb" succeeds and the writers receive a valid
    // but read-only stream.
    std::ofstream(path) << "x";
    const CgBuffer buffer = numbered_buffer(4, 4);
    const std::pair<const char*, std::function<int(std::FILE*)>> writers[] = {
        {"bmp", [&](std::FILE* f) { return write_bmp(f, buffer); }},
        {"jpeg", [&](std::FILE* f) { return write_jpeg(f, buffer, 90); }},
        {"png", [&](std::FILE* f) { return write_png(f, buffer, 5); }},
    };
    for (const auto& [name, write] : writers) {
        // The file is reopened for each writer so that one writer's error state on the stream
        // cannot carry over to the next.
        std::FILE* f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(write(f), -1) << name;
        std::fclose(f);
    }
}

}  // namespace
}  // namespace nv
