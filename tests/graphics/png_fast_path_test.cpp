// The PNG reader's own path for plain files, held to libpng's pixels byte for byte, and the
// damaged or unusual files it must leave to the general readers.
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <functional>

#include "graphics/png_fast_path.h"
#include "tests/graphics/decoder_test_support.h"
#include "tests/graphics/png_encoding.h"

namespace nv::test {
namespace {

using PlainPngPath = DecoderTest;

// Both sizes must match before any bytes are compared, and the && stops there otherwise. Only the
// first image_bytes() bytes of a's pixel vector are compared against the same span of b's, so
// anything stored past the image is ignored.
bool same_pixels(const LayerImage& a, const LayerImage& b) {
    return a.buffer.width == b.buffer.width && a.buffer.height == b.buffer.height &&
           std::equal(a.buffer.pixels.begin(), a.buffer.pixels.begin() + static_cast<std::ptrdiff_t>(a.buffer.image_bytes()),
                      b.buffer.pixels.begin());
}

// Rows of samples that give every filter its edge cases: runs of equal bytes (the ties of the
// Paeth predictor), 0 and 255 side by side (sums that wrap) and noise.
std::vector<std::vector<std::uint8_t>> test_rows(int width, int height, int channels, std::uint32_t seed) {
    static constexpr std::uint8_t usual[] = {0, 0, 1, 127, 128, 128, 254, 255, 255};
    // One vector per row, each filled to width * channels samples; a height of 0 gives no rows at
    // all.
    std::vector<std::vector<std::uint8_t>> rows(static_cast<std::size_t>(height));
    for (auto& row : rows)
        for (int i = 0; i < width * channels; ++i) {
            // A linear congruential step in 32-bit unsigned arithmetic, which wraps modulo 2^32.
            // The same seed always gives the same rows, so a failing picture comes back on every
            // run.
            seed = seed * 1664525u + 1013904223u;
            // The low bits of such a step repeat with short periods, so the lowest eight are
            // dropped before use.
            const std::uint32_t r = seed >> 8;
            // About one sample in three (r % 3 == 0) is noise: the next byte of r, truncated. The
            // rest are drawn from the table, so equal runs and 0/255 neighbours come up often.
            row.push_back(r % 3 == 0 ? static_cast<std::uint8_t>(r >> 8) : usual[(r >> 8) % std::size(usual)]);
        }
    return rows;
}

// 4 colour types × 6 filter settings × 5 widths gives 120 pictures of 7 rows. Each is decoded by
// the plain path and by libpng alone, and the two must agree byte for byte.
TEST_F(PlainPngPath, EveryFilterAndWidthGivesLibpngsPixels) {
    struct ColourType {
        int type, channels;
        const char* name;
    };
    const ColourType colour_types[] = {{PNG_COLOR_TYPE_GRAY, 1, "grey"},
                                       {PNG_COLOR_TYPE_GRAY_ALPHA, 2, "grey+alpha"},
                                       {PNG_COLOR_TYPE_RGB, 3, "RGB"},
                                       {PNG_COLOR_TYPE_RGBA, 4, "RGBA"}};
    struct Filter {
        int flag;
        const char* name;
    };
    // 0 lets libpng pick a filter row by row, so one picture mixes them.
    const Filter filters[] = {{PNG_FILTER_NONE, "none"}, {PNG_FILTER_SUB, "sub"},     {PNG_FILTER_UP, "up"},
                              {PNG_FILTER_AVG, "average"}, {PNG_FILTER_PAETH, "paeth"}, {0, "mixed"}};
    for (const ColourType& colour : colour_types)
        for (const Filter& filter : filters)
            for (const int width : {1, 2, 3, 17, 33}) {
                // Names the combination in every failure message, since one test covers all 120
                // pictures.
                const std::string what = std::string(colour.name) + " " + filter.name + " width " + std::to_string(width);
                PngPicture picture;
                picture.width = width;
                picture.height = 7;
                picture.colour_type = colour.type;
                picture.filters = filter.flag;
                // The seed differs for each width and colour type, so no two combinations share
                // samples. For example, width 17 grey gives 17 * 97 + 0 = 1649.
                picture.rows = test_rows(width, picture.height, colour.channels, static_cast<std::uint32_t>(width * 97 + colour.type));
                const std::vector<std::uint8_t> file = encode_png(picture);
                LayerImage fast, reference;
                // Starts at -2 so that a plain path which accepts the file but never writes the
                // result fails the check below.
                int result = -2;
                // These are all well-formed 8-bit files. A refusal here stops the test, because
                // there would be nothing to compare.
                ASSERT_TRUE(decode_plain_png(file, fast, "f.png", result)) << what;
                EXPECT_EQ(result, 0) << what;
                // The reference is decoded through libpng alone, with no plain path in front of
                // it.
                ASSERT_EQ(decode_png_with_libpng(file, reference, "f.png"), 0) << what;
                EXPECT_TRUE(same_pixels(fast, reference)) << what;
                EXPECT_EQ(fast.alpha_flag, reference.alpha_flag) << what;
            }
    // No decode in the whole loop may leave an error behind.
    EXPECT_EQ(take_error(), 0u);
}

// The image data of a file, inflated, changed and deflated again.
void change_image_data(std::vector<PngChunk>& chunks, std::size_t filtered_bytes,
                       const std::function<void(std::vector<std::uint8_t>&)>& change) {
    // Works on the first IDAT chunk only, so the file must hold its image data in one chunk.
    auto idat = std::find_if(chunks.begin(), chunks.end(), [](const PngChunk& c) { return c.type == "IDAT"; });
    // The buffer is exactly the size of the filtered data. zlib's uncompress fails with
    // Z_BUF_ERROR if the stream inflates to more, so the assert also checks the size.
    std::vector<std::uint8_t> raw(filtered_bytes);
    uLongf raw_size = static_cast<uLongf>(raw.size());
    ASSERT_EQ(::uncompress(raw.data(), &raw_size, idat->data.data(), static_cast<uLong>(idat->data.size())), Z_OK);
    change(raw);
    // compressBound is zlib's worst case for this input, so compress cannot run out of room. The
    // vector is then cut down to the bytes actually written.
    std::vector<std::uint8_t> packed(::compressBound(static_cast<uLong>(raw.size())));
    uLongf packed_size = static_cast<uLongf>(packed.size());
    ASSERT_EQ(::compress(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size())), Z_OK);
    packed.resize(packed_size);
    idat->data = packed;
}

// Returns chunks.end() when no chunk has the type. Every caller here dereferences the result, so
// the chunk must be there.
std::vector<PngChunk>::iterator find_chunk(std::vector<PngChunk>& chunks, const char* type) {
    return std::find_if(chunks.begin(), chunks.end(), [type](const PngChunk& c) { return c.type == type; });
}

// Splits the one IDAT chunk into chunks of `piece` bytes, with `between` (when given) after the
// first of them.
void split_image_data(std::vector<PngChunk>& chunks, std::size_t piece, const PngChunk* between = nullptr) {
    auto idat = find_chunk(chunks, "IDAT");
    // A copy, because erasing the chunk below destroys idat->data.
    const std::vector<std::uint8_t> data = idat->data;
    std::vector<PngChunk> pieces;
    // The last piece takes what is left. For example, 50 bytes in pieces of 20 give 20, 20 and 10.
    // Empty data gives no pieces at all, and the IDAT chunk simply disappears.
    for (std::size_t at = 0; at < data.size(); at += piece) {
        const auto from = data.begin() + static_cast<std::ptrdiff_t>(at);
        pieces.push_back({"IDAT", {from, from + static_cast<std::ptrdiff_t>(std::min(piece, data.size() - at))}});
        // Inserted only once, right after the first piece, so the image data is interrupted at
        // that single point.
        if (between != nullptr && pieces.size() == 1) pieces.push_back(*between);
    }
    // erase returns the position after the old chunk. Inserting there puts the pieces exactly
    // where the single IDAT stood.
    idat = chunks.erase(idat);
    chunks.insert(idat, pieces.begin(), pieces.end());
}

// IHDR holds a 4-byte big-endian width, then the height in the same form. Byte 7 is the height's
// low byte, so this only works for heights up to 255 whose upper bytes are zero, as with 6 ± 1
// here.
void set_height(std::vector<PngChunk>& chunks, std::uint8_t height) { find_chunk(chunks, "IHDR")->data[7] = height; }

// Each file below must come out of the reader exactly as out of libpng alone (result, report,
// pixels, alpha flag); the plain path must decode the ones marked as its own and leave the rest
// alone, untouched and unreported.
TEST_F(PlainPngPath, DamagedAndUnusualFilesDecodeAsThroughLibpng) {
    constexpr int width = 17, height = 6;
    // Each row carries one filter byte plus 3 samples per pixel: (17 * 3 + 1) * 6 = 52 * 6 = 312
    // bytes inflated.
    constexpr std::size_t filtered_bytes = (width * 3 + 1) * height;
    PngPicture picture;
    picture.width = width;
    picture.height = height;
    // Paeth on every row, so the whole image depends on its edge cases.
    picture.filters = PNG_FILTER_PAETH;
    picture.rows = test_rows(width, height, 3, 5);
    // The well-formed file, kept as a chunk list. Each case below works on its own copy.
    const std::vector<PngChunk> good = png_chunks(encode_png(picture));
    // A tEXt chunk in its standard form: the keyword "Comment", a NUL separator, then the text
    // "hi".
    const PngChunk text{"tEXt", {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'h', 'i'}};

    struct Case {
        const char* what;
        std::function<void(std::vector<PngChunk>&)> damage;
        bool plain_path_decodes;
        // libspng decodes this file, which libpng refuses; it is left to libspng as before.
        bool libspng_differs = false;
    };
    // Cases marked true must be decoded by the plain path. The false ones carry some damage or
    // some feature the plain path must refuse, and only the general readers may decide on them.
    const Case cases[] = {
        {"as written", [](auto&) {}, true},
        {"image data in chunks of 7 bytes", [](auto& c) { split_image_data(c, 7); }, true},
        {"image data in chunks of 1 byte", [](auto& c) { split_image_data(c, 1); }, true},
        {"an empty image data chunk",
         [](auto& c) { c.insert(find_chunk(c, "IDAT") + 1, PngChunk{"IDAT", {}}); }, true},
        {"text before the image data", [&](auto& c) { c.insert(find_chunk(c, "IDAT"), text); }, true},
        {"text after the image data", [&](auto& c) { c.insert(find_chunk(c, "IEND"), text); }, true},
        {"bad check value of the image data", [](auto& c) { find_chunk(c, "IDAT")->check_damage = 1; }, false},
        {"bad check value of a text chunk",
         [&](auto& c) { c.insert(find_chunk(c, "IDAT"), text)->check_damage = 0x100; }, false},
        {"bad check value of the end chunk", [](auto& c) { find_chunk(c, "IEND")->check_damage = 1; }, false},
        {"image data cut short", [](auto& c) { find_chunk(c, "IDAT")->data.resize(find_chunk(c, "IDAT")->data.size() - 9); }, false},
        {"zlib check value missing",
         [](auto& c) { find_chunk(c, "IDAT")->data.resize(find_chunk(c, "IDAT")->data.size() - 4); }, false, true},
        {"bytes after the zlib stream",
         [](auto& c) { find_chunk(c, "IDAT")->data.insert(find_chunk(c, "IDAT")->data.end(), {1, 2, 3}); }, false},
        {"bad Adler-32", [](auto& c) { find_chunk(c, "IDAT")->data.back() ^= 0x40; }, false},
        {"filter byte 5",
         [&](auto& c) { change_image_data(c, filtered_bytes, [](auto& raw) { raw[(width * 3 + 1) * 2] = 5; }); }, false},
        {"filter byte 255 on the first row",
         [&](auto& c) { change_image_data(c, filtered_bytes, [](auto& raw) { raw[0] = 255; }); }, false},
        {"text between image data chunks", [&](auto& c) { split_image_data(c, 20, &text); }, false},
        // Joining the wrong chunks would give a whole stream here.
        {"the rest of the stream in a private chunk between image data chunks",
         [](auto& c) {
             // The first IDAT keeps 20 bytes. The rest follows twice: in a private chunk, then in
             // a second IDAT. Taken together, the IDATs form a complete stream, but they are no
             // longer consecutive.
             auto idat = find_chunk(c, "IDAT");
             const std::vector<std::uint8_t> rest(idat->data.begin() + 20, idat->data.end());
             idat->data.resize(20);
             c.insert(idat + 1, {PngChunk{"prVt", rest}, PngChunk{"IDAT", rest}});
         },
         false},
        {"header one row taller than the data", [](auto& c) { set_height(c, height + 1); }, false},
        {"header one row shorter than the data", [](auto& c) { set_height(c, height - 1); }, false},
        {"a gamma of 1.0", [](auto& c) { c.insert(find_chunk(c, "IDAT"), PngChunk{"gAMA", {0, 1, 0x86, 0xA0}}); }, false},
        {"a transparency colour",
         [](auto& c) { c.insert(find_chunk(c, "IDAT"), PngChunk{"tRNS", {0, 0, 0, 0, 0, 0}}); }, false},
        {"a suggested palette",
         [](auto& c) { c.insert(find_chunk(c, "IDAT"), PngChunk{"PLTE", {1, 2, 3}}); }, false},
        {"an unknown critical chunk", [](auto& c) { c.insert(find_chunk(c, "IDAT"), PngChunk{"CRIT", {}}); }, false},
        {"no end chunk", [](auto& c) { c.pop_back(); }, false},
        {"bytes after the end chunk", [](auto& c) { c.push_back(PngChunk{"tEXt", {'a', 0, 'b'}}); }, false},
        {"interlaced", [](auto& c) { find_chunk(c, "IHDR")->data[12] = 1; }, false},
    };
    // A fresh copy of the good chunks for each case, damaged, then written out as a file.
    for (const Case& c : cases) {
        std::vector<PngChunk> chunks = good;
        c.damage(chunks);
        const std::vector<std::uint8_t> file = png_file(chunks);

        LayerImage fast;
        int fast_result = -2;
        EXPECT_EQ(decode_plain_png(file, fast, "d.png", fast_result), c.plain_path_decodes) << c.what;
        // A refused file must leave the image empty and record no error, so that the general
        // reader afterwards starts from the same state as libpng alone would.
        if (!c.plain_path_decodes) {
            EXPECT_TRUE(fast.buffer.pixels.empty()) << c.what;
            EXPECT_EQ(take_error(), 0u) << c.what;
        }

        // For these files, the full reader gives libspng's answer rather than libpng's, so only
        // the plain path's refusal is checked.
        if (c.libspng_differs) continue;
        LayerImage reference, image;
        const int reference_result = decode_png_with_libpng(file, reference, "d.png");
        const std::uint32_t reference_error = take_error();
        // The full reader, plain path included, must give libpng's result and record the same
        // error.
        EXPECT_EQ(decode_png(file, image, "d.png"), reference_result) << c.what;
        EXPECT_EQ(take_error(), reference_error) << c.what;
        // A failed decode has no pixels to compare.
        if (reference_result != 0) continue;
        EXPECT_TRUE(same_pixels(image, reference)) << c.what;
        EXPECT_EQ(image.alpha_flag, reference.alpha_flag) << c.what;
        // Where the plain path decoded the file itself, its own image must match libpng's too, not
        // just the full reader's.
        if (c.plain_path_decodes) {
            EXPECT_TRUE(same_pixels(fast, reference)) << c.what;
        }
    }
}

}  // namespace
}  // namespace nv::test
