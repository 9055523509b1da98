// The PNG decoder on images encoded here with libpng and on PngSuite.
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "tests/graphics/decoder_test_support.h"
#include "tests/graphics/png_encoding.h"

namespace nv::test {
namespace {

using PngDecoder = DecoderTest;

// Each case encodes its picture with libpng in memory, decodes it, and checks pixels read back as
// 0xAARRGGBB through pixel_at.
TEST_F(PngDecoder, GreyOfDepthFourComesOutAsOpaqueGrey) {
    PngPicture picture;
    picture.width = 4;
    picture.colour_type = PNG_COLOR_TYPE_GRAY;
    picture.bit_depth = 4;
    // Two samples per byte, high nibble first, give 0, 15, 7 and 10; a 4-bit sample scaled to 8
    // bits is multiplied by 17, giving 0x00, 0xFF, 0x77 and 0xAA in every colour channel.
    picture.rows = {{0x0F, 0x7A}};
    LayerImage image;
    ASSERT_EQ(decode_png(encode_png(picture), image, "g.png"), 0);
    EXPECT_FALSE(image.alpha_flag);
    // With no alpha in the file, each pixel's top byte is 0xFF.
    EXPECT_EQ(pixel_at(image, 0, 0), 0xFF000000u);
    EXPECT_EQ(pixel_at(image, 1, 0), 0xFFFFFFFFu);
    EXPECT_EQ(pixel_at(image, 2, 0), 0xFF777777u);
    EXPECT_EQ(pixel_at(image, 3, 0), 0xFFAAAAAAu);
}

TEST_F(PngDecoder, ColourTypesBecomeBgraWithTheAlphaFlagOnlyForAlphaTypes) {
    struct Case {
        const char* what;
        PngPicture picture;
        std::uint32_t first, second;
        bool alpha_flag;
    };
    PngPicture rgba;
    rgba.width = 2;
    rgba.colour_type = PNG_COLOR_TYPE_RGBA;
    // Bytes are R, G, B, A per pixel, so 10, 20, 30, 40 is expected back as alpha 0x28 on top,
    // then 0x0A, 0x14, 0x1E.
    rgba.rows = {{10, 20, 30, 40, 50, 60, 70, 255}};
    PngPicture grey_alpha;
    grey_alpha.width = 2;
    grey_alpha.colour_type = PNG_COLOR_TYPE_GRAY_ALPHA;
    // Grey 9 with alpha 0 and grey 200 with alpha 128 become 0x00090909 and 0x80C8C8C8: the grey
    // fills all three colour bytes.
    grey_alpha.rows = {{9, 0, 200, 128}};
    PngPicture palette;
    palette.width = 2;
    palette.colour_type = PNG_COLOR_TYPE_PALETTE;
    palette.palette = {{1, 2, 3}, {4, 5, 6}};
    // The single tRNS entry covers index 0 only (alpha 77 = 0x4D); index 1 has no entry and stays
    // opaque.
    palette.transparency = {77};
    palette.rows = {{0, 1}};
    PngPicture rgb16;
    rgb16.width = 2;
    rgb16.colour_type = PNG_COLOR_TYPE_RGB;
    rgb16.bit_depth = 16;
    // The 16-bit samples keep their high byte: 0x12FF becomes 0x12 (rounding would give 0x13),
    // 0x0102 becomes 0x01.
    rgb16.rows = {{0x12, 0xFF, 0x34, 0x00, 0x56, 0x80, 0xFF, 0xFF, 0, 0, 1, 2}};
    const Case cases[] = {
        {"RGBA", rgba, 0x280A141Eu, 0xFF323C46u, true},
        {"grey with alpha", grey_alpha, 0x00090909u, 0x80C8C8C8u, true},
        // A palette made transparent by tRNS decodes with real alpha but no flag.
        {"palette with tRNS", palette, 0x4D010203u, 0xFF040506u, false},
        {"RGB of 16 bits", rgb16, 0xFF123456u, 0xFFFF0001u, false},
    };
    // Each case decodes into a fresh LayerImage, and the description is streamed with every check
    // so a failure names its case.
    for (const Case& c : cases) {
        LayerImage image;
        ASSERT_EQ(decode_png(encode_png(c.picture), image, "c.png"), 0) << c.what;
        EXPECT_EQ(pixel_at(image, 0, 0), c.first) << c.what;
        EXPECT_EQ(pixel_at(image, 1, 0), c.second) << c.what;
        EXPECT_EQ(image.alpha_flag, c.alpha_flag) << c.what;
    }
}

TEST_F(PngDecoder, InterlacedAndPlainGiveTheSamePixels) {
    PngPicture picture;
    // 13 by 11 fills none of the Adam7 passes evenly, so every pass has partial rows and columns.
    picture.width = 13;
    picture.height = 11;
    for (int y = 0; y < picture.height; ++y) {
        std::vector<std::uint8_t> row;
        // Byte x of row y is x × 7 + y × 31, truncated to 8 bits, so every channel of every pixel
        // differs.
        for (int x = 0; x < picture.width * 3; ++x) row.push_back(static_cast<std::uint8_t>(x * 7 + y * 31));
        picture.rows.push_back(row);
    }
    LayerImage plain, interlaced;
    ASSERT_EQ(decode_png(encode_png(picture), plain, "p.png"), 0);
    picture.interlaced = true;
    ASSERT_EQ(decode_png(encode_png(picture), interlaced, "i.png"), 0);
    // Only the first image_bytes() bytes are compared, after checking both decodes report the same
    // count.
    ASSERT_EQ(plain.buffer.image_bytes(), interlaced.buffer.image_bytes());
    EXPECT_TRUE(std::equal(plain.buffer.pixels.begin(), plain.buffer.pixels.begin() + static_cast<std::ptrdiff_t>(plain.buffer.image_bytes()),
                           interlaced.buffer.pixels.begin()));
    // Pixel (1, 2) is built from bytes 3, 4 and 5 of row 2, each plus 62: 83, 90 and 97 as red,
    // green and blue.
    EXPECT_EQ(pixel_at(plain, 1, 2), 0xFF000000u | (7u * 3 + 62) << 16 | (7u * 4 + 62) << 8 | (7u * 5 + 62));
}

TEST_F(PngDecoder, GammaIsCorrectedForAScreenOfTwoPointTwo) {
    PngPicture picture;
    picture.colour_type = PNG_COLOR_TYPE_GRAY;
    picture.rows = {{128}};
    picture.gamma = 1 / 2.2;  // already encoded for such a screen: unchanged
    LayerImage image;
    ASSERT_EQ(decode_png(encode_png(picture), image, "g.png"), 0);
    // The picture is grey, so the low byte (blue) stands for all three channels.
    EXPECT_NEAR(static_cast<int>(pixel_at(image, 0, 0) & 0xFF), 128, 1);
    picture.gamma = 1.0;  // linear data is brightened
    ASSERT_EQ(decode_png(encode_png(picture), image, "g.png"), 0);
    // With exponent 1 / 2.2, sample 128 becomes about 186.
    const double want = 255 * std::pow(128 / 255.0, 1 / 2.2);
    EXPECT_NEAR(static_cast<int>(pixel_at(image, 0, 0) & 0xFF), want, 1.5);
}

TEST_F(PngDecoder, RefusesOversizedAndDamagedFiles) {
    PngPicture wide;
    // A width of 8193 is refused with report 100091 before any pixels are read.
    wide.width = 8193;
    wide.colour_type = PNG_COLOR_TYPE_GRAY;
    wide.rows = {std::vector<std::uint8_t>(8193, 0)};
    LayerImage image;
    EXPECT_NE(decode_png(encode_png(wide), image, "w.png"), 0);
    EXPECT_EQ(take_error(), 100091u);

    PngPicture small;
    small.width = 3;
    small.height = 3;
    small.rows.assign(3, std::vector<std::uint8_t>(9, 5));
    const auto good = encode_png(small);
    // The cuts leave nothing, part of the 8-byte signature, part of IHDR, a file without IEND and
    // the last bytes of the image data chunk, and a file missing the last byte of IEND's check
    // value; each must give the damaged-file report 100200.
    for (std::size_t cut : {std::size_t{0}, std::size_t{7}, std::size_t{30}, good.size() - 20, good.size() - 1}) {
        const std::vector<std::uint8_t> truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_NE(decode_png(truncated, image, "t.png"), 0) << cut;
        EXPECT_EQ(take_error(), 100200u) << cut;
    }
}

// A chunk's length is what libpng allocates before reading it: a text chunk claiming 1.6 GB in
// a file of a hundred bytes fails as damaged without that allocation (the fuzzing runs measure
// the memory; its input is kept in fuzz/corpus/png), while an honest 1 MB text chunk decodes.
TEST_F(PngDecoder, ChunkLengthsAreBoundedByTheFile) {
    // Builds one chunk with a big-endian length that may differ from the data's real size, so a
    // chunk can claim more than it holds.
    const auto chunk = [](const char* type, const std::string& data, std::uint32_t length) {
        std::vector<std::uint8_t> out = {static_cast<std::uint8_t>(length >> 24), static_cast<std::uint8_t>(length >> 16),
                                         static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
        out.insert(out.end(), type, type + 4);
        out.insert(out.end(), data.begin(), data.end());
        // The check value runs over the type's four bytes, then the data, chained through zlib's
        // crc32.
        const std::uint32_t crc = static_cast<std::uint32_t>(
            ::crc32(::crc32(0, reinterpret_cast<const Bytef*>(type), 4), reinterpret_cast<const Bytef*>(data.data()),
                    static_cast<uInt>(data.size())));
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(crc >> shift));
        return out;
    };
    PngPicture one;
    one.rows = {{0x10, 0x20, 0x30}};
    for (const double gamma : {0.0, 1 / 2.2}) {  // the libspng path and the libpng path
        one.gamma = gamma;
        const std::vector<std::uint8_t> plain = encode_png(one);
        // Signature and IHDR (8 + 25 bytes) then a text chunk, then the rest of the file.
        const auto with_text = [&](const std::string& text, std::uint32_t claimed) {
            // The text chunk goes right after IHDR, ahead of gAMA when it is written and of the
            // image data, so the reader meets the claimed length before any pixels.
            std::vector<std::uint8_t> file(plain.begin(), plain.begin() + 33);
            const std::vector<std::uint8_t> c = chunk("tEXt", text, claimed);
            file.insert(file.end(), c.begin(), c.end());
            file.insert(file.end(), plain.begin() + 33, plain.end());
            return file;
        };
        LayerImage image;
        EXPECT_NE(decode_png(with_text("Comment\0seed", 0x6100000c), image, "claim.png"), 0) << gamma;
        EXPECT_EQ(take_error(), 100200u) << gamma;
        std::string honest = "Comment";
        honest.push_back('\0');
        // Keyword, NUL separator and 1 MiB of text: 1,048,584 bytes, stated truthfully as the
        // length.
        honest.append(1 << 20, 'x');
        EXPECT_EQ(decode_png(with_text(honest, static_cast<std::uint32_t>(honest.size())), image, "text.png"), 0) << gamma;
        // A successful decode must also leave no error report behind.
        EXPECT_EQ(take_error(), 0u) << gamma;
    }
}

// A PNG file's stored samples, read by libpng with no transform but unpacking, turned into the
// colours a viewer shows by the format's rules written out here: samples scaled to 8 bits,
// palettes looked up, tRNS applied, and the file's gamma corrected for a screen of 2.2 (libpng
// leaves a correction within 5% of none alone). Pixels as 0xAARRGGBB, rows top-down.
struct MemoryReader {
    // Borrowed, not owned: it must outlive the read.
    const std::vector<std::uint8_t>* file;
    // Offset of the next byte the read callback hands to libpng.
    std::size_t position;
};

std::vector<std::uint32_t> reference_pixels(const std::vector<std::uint8_t>& file, int& width, int& height) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    MemoryReader reader{&file, 0};
    std::vector<std::uint32_t> out;
    // libpng reports errors by jumping back here; the structures are freed, the test is marked
    // failed, and an empty list is returned.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        ADD_FAILURE() << "reference read failed";
        return {};
    }
    png_set_read_fn(png, &reader, [](png_structp p, png_bytep data, png_size_t n) {
        auto* r = static_cast<MemoryReader*>(png_get_io_ptr(p));
        // Comparing n with the bytes left, rather than adding n to the position, cannot overflow;
        // png_error never returns and lands in the setjmp above.
        if (n > r->file->size() - r->position) png_error(p, "past the end");
        std::copy_n(r->file->data() + r->position, n, data);
        r->position += n;
    });
    png_read_info(png, info);
    width = static_cast<int>(png_get_image_width(png, info));
    height = static_cast<int>(png_get_image_height(png, info));
    const int colour_type = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    // Packing spreads samples of 1, 2 or 4 bits to one byte each, and interlace handling lets
    // png_read_image assemble full rows from the Adam7 passes, so the loops below index one sample
    // per byte, or two for 16 bits.
    png_set_packing(png);
    png_set_interlace_handling(png);
    // Needed so png_get_rowbytes reflects the unpacked row size.
    png_read_update_info(png, info);
    std::vector<std::vector<png_byte>> rows(static_cast<std::size_t>(height), std::vector<png_byte>(png_get_rowbytes(png, info)));
    std::vector<png_bytep> row_pointers;
    for (auto& r : rows) row_pointers.push_back(r.data());
    png_read_image(png, row_pointers.data());

    png_colorp palette = nullptr;
    int palette_size = 0;
    png_get_PLTE(png, info, &palette, &palette_size);
    png_bytep trans_alpha = nullptr;
    int trans_count = 0;
    png_color_16p trans_colour = nullptr;
    // trans_alpha serves palette images (one alpha per index); trans_colour holds the single
    // transparent grey or RGB value.
    const bool has_trns = png_get_tRNS(png, info, &trans_alpha, &trans_count, &trans_colour) != 0;
    double file_gamma = 0;
    double exponent = 1;
    // A gAMA of 1 / 2.2 gives exponent 1 (unchanged), while a gAMA of 1.0 gives 1 / 2.2,
    // brightening.
    if (png_get_gAMA(png, info, &file_gamma) && file_gamma > 0) exponent = 1 / (file_gamma * 2.2);
    // For example a gAMA of 0.45 gives 1 / 0.99 ≈ 1.0101, within 5%, so it is treated as 1.
    if (std::abs(exponent - 1) < 0.05) exponent = 1;
    const int channels = png_get_channels(png, info);

    // The largest sample value: 65535 for 16 bits, 2^depth − 1 otherwise, e.g. 15 for 4-bit grey.
    const double max = depth == 16 ? 65535.0 : colour_type == PNG_COLOR_TYPE_PALETTE ? 255.0 : (1 << depth) - 1.0;
    // Gamma applies to the colour channels only; level leaves alpha linear.
    auto colour = [&](double v) { return static_cast<std::uint32_t>(std::lround(255 * std::pow(v, exponent))); };
    auto level = [](double v) { return static_cast<std::uint32_t>(std::lround(255 * v)); };
    for (int y = 0; y < height; ++y) {
        const png_byte* row = rows[static_cast<std::size_t>(y)].data();
        for (int x = 0; x < width; ++x) {
            std::uint32_t s[4] = {};
            for (int c = 0; c < channels; ++c) {
                const std::size_t i = static_cast<std::size_t>(x * channels + c);
                // 16-bit samples are stored big-endian, two bytes per sample.
                s[c] = depth == 16 ? static_cast<std::uint32_t>(row[2 * i] << 8 | row[2 * i + 1]) : row[i];
            }
            double r = 0, g = 0, b = 0, a = 1;
            switch (colour_type) {
            case PNG_COLOR_TYPE_PALETTE: {
                const png_color& p = palette[s[0]];
                r = p.red / 255.0, g = p.green / 255.0, b = p.blue / 255.0;
                // Indexes at or past the tRNS count stay fully opaque.
                if (has_trns && static_cast<int>(s[0]) < trans_count) a = trans_alpha[s[0]] / 255.0;
                break;
            }
            case PNG_COLOR_TYPE_GRAY:
                r = g = b = s[0] / max;
                // The transparent grey is compared with the raw sample at the file's depth, before
                // any scaling.
                if (has_trns && s[0] == trans_colour->gray) a = 0;
                break;
            case PNG_COLOR_TYPE_GRAY_ALPHA: r = g = b = s[0] / max, a = s[1] / max; break;
            case PNG_COLOR_TYPE_RGB:
                r = s[0] / max, g = s[1] / max, b = s[2] / max;
                if (has_trns && s[0] == trans_colour->red && s[1] == trans_colour->green && s[2] == trans_colour->blue) a = 0;
                break;
            // Only RGBA reaches here: four channels, all divided by the same max.
            default: r = s[0] / max, g = s[1] / max, b = s[2] / max, a = s[3] / max; break;
            }
            // Alpha is rounded into the top byte, giving the same 0xAARRGGBB layout pixel_at
            // returns.
            out.push_back(level(a) << 24 | colour(r) << 16 | colour(g) << 8 | colour(b));
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return out;
}

class PngSuite : public DecoderTest {
protected:
    void SetUp() override {
        // Every test of this fixture needs the pngsuite corpus, requested before the test body
        // runs.
        require_corpus("pngsuite");
    }
};

// PngSuite ships no pixel references: every good file must decode to the colours its stored
// samples stand for, and its corrupt files (x*) must be refused.
TEST_F(PngSuite, GoodFilesShowTheirStoredColoursAndCorruptOnesAreRefused) {
    int decoded = 0;
    for (const auto& path : files_in(corpus_dir() / "pngsuite", ".png")) {
        const std::string name = path.filename().string();
        LayerImage image;
        const int result = decode_png(read_whole_file(path), image, name);
        const std::uint32_t error = take_error();
        // A corrupt file must give the same damaged-file report 100200 as a truncated one.
        if (name[0] == 'x') {
            EXPECT_NE(result, 0) << name;
            EXPECT_EQ(error, 100200u) << name;
        } else {
            EXPECT_EQ(result, 0) << name;
            ++decoded;
            int width = 0, height = 0;
            // The reference reads the file again, independently of the decoder under test.
            const std::vector<std::uint32_t> want = reference_pixels(read_whole_file(path), width, height);
            ASSERT_EQ(image.buffer.width, width) << name;
            ASSERT_EQ(image.buffer.height, height) << name;
            int mismatches = 0;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    const std::uint32_t got = pixel_at(image, x, y), w = want[static_cast<std::size_t>(y * width + x)];
                    // Each of the four bytes, alpha included, may differ by at most 2.
                    for (int shift = 0; shift < 32; shift += 8) {
                        // libpng rounds its gamma tables and its 16-to-8 reduction its own way.
                        const int d = static_cast<int>((got >> shift) & 0xFF) - static_cast<int>((w >> shift) & 0xFF);
                        // Every byte beyond that tolerance is counted, but only the first is
                        // reported in detail, to keep one bad file from flooding the output.
                        if (std::abs(d) > 2 && mismatches++ == 0)
                            ADD_FAILURE() << name << " at " << x << "," << y << std::hex << ": " << got << " instead of " << w;
                    }
                }
            EXPECT_EQ(mismatches, 0) << name;
        }
    }
    // More than 150 decoded files shows the loop really ran over the corpus.
    EXPECT_GT(decoded, 150);
}

// The reader takes libspng where it gives libpng's pixels: every file, good or corrupt, must come
// out exactly as through libpng alone (result, report, pixels and alpha flag).
TEST_F(PngSuite, EveryFileDecodesExactlyAsThroughLibpng) {
    int compared = 0;
    for (const auto& path : files_in(corpus_dir() / "pngsuite", ".png")) {
        const std::string name = path.filename().string();
        const std::vector<std::uint8_t> bytes = read_whole_file(path);
        LayerImage reference, image;
        // The error report is taken after each decode so the two results are compared separately.
        const int reference_result = decode_png_with_libpng(bytes, reference, name);
        const std::uint32_t reference_error = take_error();
        const int result = decode_png(bytes, image, name);
        EXPECT_EQ(result, reference_result) << name;
        EXPECT_EQ(take_error(), reference_error) << name;
        // Result and report were already required to match; pixels are compared only when both
        // decodes succeeded.
        if (result != 0 || reference_result != 0) continue;
        ++compared;
        EXPECT_EQ(image.alpha_flag, reference.alpha_flag) << name;
        ASSERT_EQ(image.buffer.width, reference.buffer.width) << name;
        ASSERT_EQ(image.buffer.height, reference.buffer.height) << name;
        // Byte-for-byte equality, with no tolerance, over image_bytes() once width and height are
        // known equal.
        EXPECT_TRUE(std::equal(image.buffer.pixels.begin(),
                               image.buffer.pixels.begin() + static_cast<std::ptrdiff_t>(image.buffer.image_bytes()),
                               reference.buffer.pixels.begin()))
            << name;
    }
    EXPECT_GT(compared, 150);
}

TEST_F(PngSuite, InterlacedFilesEqualTheirPlainTwins) {
    for (const auto& path : files_in(corpus_dir() / "pngsuite", ".png")) {
        const std::string name = path.filename().string();
        // Only names of five or more characters starting with "bas" and having 'i' fourth are
        // taken; the twin swaps that 'i' for 'n', so "basi0g01.png" pairs with "basn0g01.png".
        if (name.size() < 5 || name[3] != 'i' || name.compare(0, 3, "bas") != 0) continue;
        std::string twin = name;
        twin[3] = 'n';
        LayerImage a, b;
        ASSERT_EQ(decode_png(read_whole_file(path), a, name), 0) << name;
        ASSERT_EQ(decode_png(read_whole_file(corpus_dir() / "pngsuite" / twin), b, twin), 0) << twin;
        ASSERT_EQ(a.buffer.image_bytes(), b.buffer.image_bytes()) << name;
        EXPECT_TRUE(std::equal(a.buffer.pixels.begin(), a.buffer.pixels.begin() + static_cast<std::ptrdiff_t>(a.buffer.image_bytes()),
                               b.buffer.pixels.begin())) << name;
        EXPECT_EQ(a.alpha_flag, b.alpha_flag) << name;
        // The alpha flag must be set exactly for names containing "4a" or "6a", the PngSuite files
        // of the two colour types with an alpha channel.
        EXPECT_EQ(a.alpha_flag, name.find("4a") != std::string::npos || name.find("6a") != std::string::npos) << name;
    }
}

}  // namespace
}  // namespace nv::test
