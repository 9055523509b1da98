// The BMP decoder on bitmaps built here and on the BMP Suite.
#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "tests/graphics/decoder_test_support.h"

namespace nv::test {
namespace {

void put16(std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x) {
    v[at] = static_cast<std::uint8_t>(x);
    v[at + 1] = static_cast<std::uint8_t>(x >> 8);
}
void put32(std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x) {
    put16(v, at, x);
    put16(v, at + 2, x >> 16);
}

// A bitmap with a 40-byte info header, the palette after it and the rows given (bottom-up,
// already padded).
std::vector<std::uint8_t> make_bmp(int width, int height, int bits, const std::vector<std::uint32_t>& palette,
                                   const std::vector<std::uint8_t>& rows, std::uint32_t compression = 0) {
    const std::size_t offset = 54 + 4 * palette.size();
    std::vector<std::uint8_t> f(offset);
    f[0] = 'B';
    f[1] = 'M';
    put32(f, 2, static_cast<std::uint32_t>(offset + rows.size()));
    put32(f, 10, static_cast<std::uint32_t>(offset));
    put32(f, 14, 40);
    put32(f, 18, static_cast<std::uint32_t>(width));
    put32(f, 22, static_cast<std::uint32_t>(height));
    put16(f, 26, 1);
    put16(f, 28, static_cast<std::uint32_t>(bits));
    put32(f, 30, compression);
    put32(f, 46, static_cast<std::uint32_t>(palette.size()));
    for (std::size_t i = 0; i < palette.size(); ++i) put32(f, 54 + 4 * i, palette[i]);
    f.insert(f.end(), rows.begin(), rows.end());
    return f;
}

using BmpDecoder = DecoderTest;

TEST_F(BmpDecoder, TwentyFourBitsOfWidthOneReadFourByteRows) {
    // Two rows, bottom-up: the file's first row is the image's last.
    const auto file = make_bmp(1, 2, 24, {}, {1, 2, 3, 0xEE, 4, 5, 6, 0xEE});
    LayerImage image;
    ASSERT_EQ(decode_bmp(file, image, "a.bmp"), 0);
    EXPECT_EQ(image.buffer.width, 1);
    EXPECT_EQ(image.buffer.height, 2);
    EXPECT_EQ(pixel_at(image, 0, 0), 0xFF060504u);
    EXPECT_EQ(pixel_at(image, 0, 1), 0xFF030201u);
    EXPECT_FALSE(image.alpha_flag);
    EXPECT_GE(image.buffer.pixels.size(), 4u * 1 * 3 + 4);  // slack row and pixel
}

TEST_F(BmpDecoder, OneBitOfWidthNineTakesPixelEightFromTheSecondByte) {
    const auto file = make_bmp(9, 1, 1, {0x000000, 0x00FFFFFF}, {0b01000000, 0b10000000, 0, 0});
    LayerImage image;
    ASSERT_EQ(decode_bmp(file, image, "a.bmp"), 0);
    for (int x = 0; x < 9; ++x)
        EXPECT_EQ(pixel_at(image, x, 0), (x == 1 || x == 8) ? 0xFFFFFFFFu : 0xFF000000u) << x;
}

TEST_F(BmpDecoder, FourAndEightBitsIndexThePalette) {
    // 4 bits: the high nibble first. Unused palette entries are opaque black; the reserved
    // byte of an entry cannot make it transparent.
    auto file = make_bmp(3, 1, 4, {0x00112233, 0x00445566, 0x12778899}, {0x12, 0x0F, 0, 0});
    LayerImage image;
    ASSERT_EQ(decode_bmp(file, image, "a.bmp"), 0);
    EXPECT_EQ(pixel_at(image, 0, 0), 0xFF445566u);
    EXPECT_EQ(pixel_at(image, 1, 0), 0xFF778899u);
    EXPECT_EQ(pixel_at(image, 2, 0), 0xFF112233u);

    file = make_bmp(5, 1, 8, {0x00ABCDEF, 0x00010203}, {1, 0, 1, 200, 0, 0, 0, 0});
    ASSERT_EQ(decode_bmp(file, image, "a.bmp"), 0);
    EXPECT_EQ(pixel_at(image, 0, 0), 0xFF010203u);
    EXPECT_EQ(pixel_at(image, 1, 0), 0xFFABCDEFu);
    EXPECT_EQ(pixel_at(image, 3, 0), 0xFF000000u);
}

TEST_F(BmpDecoder, ThirtyTwoBitsKeepAlphaAndSetTheFlag) {
    const auto file = make_bmp(2, 1, 32, {}, {1, 2, 3, 0, 4, 5, 6, 0x80});
    LayerImage image;
    ASSERT_EQ(decode_bmp(file, image, "a.bmp"), 0);
    EXPECT_TRUE(image.alpha_flag);
    EXPECT_EQ(pixel_at(image, 0, 0), 0x00030201u);
    EXPECT_EQ(pixel_at(image, 1, 0), 0x80060504u);
}

TEST_F(BmpDecoder, SixteenBitsDefaultToFiveFiveFive) {
    const auto file = make_bmp(2, 1, 16, {}, {0x00, 0x7C, 0x1F, 0x00});
    LayerImage image;
    ASSERT_EQ(decode_bmp(file, image, "a.bmp"), 0);
    EXPECT_EQ(pixel_at(image, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(pixel_at(image, 1, 0), 0xFF0000FFu);
}

struct RefusalCase {
    const char* what;
    std::uint32_t error;
    void (*damage)(std::vector<std::uint8_t>&);
};

TEST_F(BmpDecoder, RefusesDamagedFilesWithTheirNumbers) {
    const RefusalCase cases[] = {
        {"no signature", 100070, [](auto& f) { f[1] = 'X'; }},
        {"empty", 100070, [](auto& f) { f.clear(); }},
        {"data offset below 11", 100080, [](auto& f) { put32(f, 10, 10); }},
        {"header cut short", 100080, [](auto& f) { f.resize(40); }},
        {"pixel data cut short", 100080, [](auto& f) { f.resize(f.size() - 1); }},
        {"data offset past the end", 100080, [](auto& f) { put32(f, 10, 0xFFFFFFF0u); }},
        {"width above 8192", 100091, [](auto& f) { put32(f, 18, 8193); }},
        {"height above 8192", 100091, [](auto& f) { put32(f, 22, 8193); }},
        {"negative width", 100091, [](auto& f) { put32(f, 18, 0xFFFFFFFFu); }},
        {"top-down", 100092, [](auto& f) { put32(f, 22, 0xFFFFFFFEu); }},
        {"run-length encoded", 100090, [](auto& f) { put32(f, 30, 1); }},
        {"unknown bit count", 100090, [](auto& f) { put16(f, 28, 7); }},
    };
    for (const RefusalCase& c : cases) {
        auto file = make_bmp(4, 2, 8, {0x123456}, std::vector<std::uint8_t>(8, 0));
        c.damage(file);
        LayerImage image;
        EXPECT_NE(decode_bmp(file, image, "bad.bmp"), 0) << c.what;
        EXPECT_EQ(take_error(), c.error) << c.what;
    }
}

TEST_F(BmpDecoder, AcceptsTheWidestImageAndAZeroSizedOne) {
    LayerImage image;
    auto file = make_bmp(8192, 1, 24, {}, std::vector<std::uint8_t>(8192 * 3, 7));
    ASSERT_EQ(decode_bmp(file, image, "wide.bmp"), 0);
    EXPECT_EQ(pixel_at(image, 8191, 0), 0xFF070707u);
    file = make_bmp(0, 0, 24, {}, {});
    EXPECT_EQ(decode_bmp(file, image, "empty.bmp"), 0);
    EXPECT_EQ(take_error(), 0u);
}

// The BMP Suite ships no reference pixels in this copy, but files that its notes give the same
// reference image must decode to the same pixels.
class BmpSuite : public DecoderTest {
protected:
    void SetUp() override {
        require_corpus("bmpsuite");
    }
    LayerImage decode(const std::string& relative, int expect_result = 0) {
        LayerImage image;
        const auto file = read_whole_file(corpus_dir() / "bmpsuite" / relative);
        EXPECT_EQ(decode_bmp(file, image, relative) == 0 ? 0 : -1, expect_result) << relative;
        take_error();
        return image;
    }
};

void expect_same_colours(const LayerImage& a, const LayerImage& b, const std::string& what) {
    ASSERT_EQ(a.buffer.width, b.buffer.width) << what;
    ASSERT_EQ(a.buffer.height, b.buffer.height) << what;
    for (int y = 0; y < a.buffer.height; ++y)
        for (int x = 0; x < a.buffer.width; ++x)
            ASSERT_EQ(pixel_at(a, x, y) & 0xFFFFFF, pixel_at(b, x, y) & 0xFFFFFF) << what << " at " << x << "," << y;
}

TEST_F(BmpSuite, GoodFilesWithTheSameReferenceDecodeAlike) {
    const std::vector<std::vector<std::string>> same = {
        {"g/pal8.bmp", "g/pal8-0.bmp", "g/pal8v4.bmp", "g/pal8v5.bmp", "q/pal8offs.bmp", "q/pal8oversizepal.bmp"},
        {"g/pal1.bmp", "g/pal1wb.bmp"},
        {"g/rgb24.bmp", "g/rgb24pal.bmp", "g/rgb32.bmp", "q/rgb24largepal.bmp"},
        {"g/rgb16.bmp", "g/rgb16bfdef.bmp"},
        {"g/rgb16-565.bmp", "g/rgb16-565pal.bmp"},
    };
    for (const auto& group : same) {
        const LayerImage first = decode(group[0]);
        for (std::size_t i = 1; i < group.size(); ++i) expect_same_colours(first, decode(group[i]), group[i]);
    }
    // 8-bit palette images and their grey variant look as the suite describes.
    const LayerImage pal8 = decode("g/pal8.bmp");
    EXPECT_EQ(pal8.buffer.width, 127);
    EXPECT_EQ(pal8.buffer.height, 64);
    const LayerImage grey = decode("g/pal8gs.bmp");
    for (int y = 0; y < grey.buffer.height; ++y) {
        for (int x = 0; x < grey.buffer.width; ++x) {
            const std::uint32_t p = pixel_at(grey, x, y);
            ASSERT_EQ(p & 0xFF, (p >> 8) & 0xFF);
            ASSERT_EQ(p & 0xFF, (p >> 16) & 0xFF);
            ASSERT_EQ(p >> 24, 0xFFu);
        }
    }
}

// The suite's standard picture (127 x 64, the word "BMP" over colour bands): four bands across
// the top, red, green, blue and grey from the left, over cyan, magenta, yellow and grey ones
// at the bottom. Each path of the decoder must show it so, the right way up and in the right
// channel order; the 16-bit files hold the 24-bit picture in 5 or 6 bits per channel.
TEST_F(BmpSuite, EveryPixelFormatShowsTheStandardPicture) {
    // 0, 1, 2: the channel (red, green, blue) that stands out by at least 32 in a pixel, or 3
    // when none differs from the others by 24 or more; -1 otherwise.
    auto strongest = [](std::uint32_t p) {
        const int c[3] = {static_cast<int>(p >> 16 & 0xFF), static_cast<int>(p >> 8 & 0xFF), static_cast<int>(p & 0xFF)};
        if (std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]}) < 24) return 3;
        for (int i = 0; i < 3; ++i)
            if (c[i] >= c[(i + 1) % 3] + 32 && c[i] >= c[(i + 2) % 3] + 32) return i;
        return -1;
    };
    auto weakest = [](std::uint32_t p) {
        const int c[3] = {static_cast<int>(p >> 16 & 0xFF), static_cast<int>(p >> 8 & 0xFF), static_cast<int>(p & 0xFF)};
        for (int i = 0; i < 3; ++i)
            if (c[i] + 16 <= c[(i + 1) % 3] && c[i] + 16 <= c[(i + 2) % 3]) return i;
        return -1;
    };
    struct File {
        const char* name;
        int top_bands;     // the 12 colours of the 4-bit file have no grey
        bool full_colour;  // the bottom bands keep their hue (palette files lose it)
    };
    for (const File& f : {File{"g/rgb24.bmp", 4, true}, File{"g/rgb32.bmp", 4, true}, File{"g/rgb16.bmp", 4, true},
                          File{"g/rgb16-565.bmp", 4, true}, File{"g/pal8.bmp", 4, false}, File{"g/pal4.bmp", 3, false}}) {
        const LayerImage image = decode(f.name);
        ASSERT_EQ(image.buffer.width, 127) << f.name;
        ASSERT_EQ(image.buffer.height, 64) << f.name;
        for (int band = 0; band < f.top_bands; ++band) {
            for (int y = 2; y <= 14; y += 4)
                EXPECT_EQ(strongest(pixel_at(image, 32 * band + 4, y)), band) << f.name << " band " << band << " row " << y;
            if (!f.full_colour || band == 3) continue;
            for (int y = 55; y <= 61; y += 3)
                EXPECT_EQ(weakest(pixel_at(image, 32 * band + 8, y)), band) << f.name << " band " << band << " row " << y;
        }
    }
    const LayerImage rgb24 = decode("g/rgb24.bmp");
    for (const char* name : {"g/rgb16.bmp", "g/rgb16-565.bmp"}) {
        const LayerImage image = decode(name);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 127; ++x)
                for (int shift = 0; shift < 24; shift += 8)
                    ASSERT_NEAR(static_cast<int>(pixel_at(image, x, y) >> shift & 0xFF),
                                static_cast<int>(pixel_at(rgb24, x, y) >> shift & 0xFF), 5) << name << " at " << x << "," << y;
    }
    // The 1-bit picture in other colours is the black and white one with its colours replaced.
    const LayerImage black_white = decode("g/pal1.bmp"), coloured = decode("g/pal1bg.bmp");
    std::map<std::uint32_t, std::uint32_t> replaced;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 127; ++x) {
            const std::uint32_t from = pixel_at(black_white, x, y) & 0xFFFFFF;
            ASSERT_TRUE(from == 0 || from == 0xFFFFFF) << x << "," << y;
            const auto [at, added] = replaced.emplace(from, pixel_at(coloured, x, y) & 0xFFFFFF);
            ASSERT_EQ(at->second, pixel_at(coloured, x, y) & 0xFFFFFF) << x << "," << y;
        }
    EXPECT_EQ(replaced.size(), 2u);
    EXPECT_NE(replaced[0], replaced[0xFFFFFF]);
}

TEST_F(BmpSuite, TopDownAndRunLengthFilesAreRefused) {
    for (const char* name : {"g/pal8topdown.bmp", "g/pal4rle.bmp", "g/pal8rle.bmp"}) {
        LayerImage image;
        EXPECT_NE(decode_bmp(read_whole_file(corpus_dir() / "bmpsuite" / name), image, name), 0) << name;
        EXPECT_NE(take_error(), 0u) << name;
    }
}

// The suite's notes list every file with the reference rendering it should look like
// ("g/pal8v4.bmp   hdr=4   reference: pal8.png"; "N/A" for the bad files): file -> reference.
std::map<std::string, std::string> bmp_references(std::vector<std::string>& order) {
    std::map<std::string, std::string> out;
    std::ifstream in(corpus_dir() / "bmpsuite" / "README.txt");
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t at = line.find("reference: ");
        if (line.size() < 3 || line[1] != '/' || at == std::string::npos) continue;
        const std::string file = line.substr(0, line.find(' '));
        std::string reference = line.substr(at + 11);
        reference = reference.substr(0, reference.find(' '));
        out[file] = reference;
        order.push_back(file);
    }
    return out;
}

// Files the decoder knowingly reads its own way, so they need not look like their reference.
const std::set<std::string> bmp_read_differently = {
    // 32-bit pixels are taken as B, G, R, A whatever bit fields or header say.
    "g/rgb32bf.bmp", "q/rgb32-xbgr.bmp", "q/rgb32-111110.bmp", "q/rgb32h52.bmp", "q/rgba32-2.bmp",
    "q/rgba32abf.bmp", "q/rgba32h56.bmp",
    // A 16-byte OS/2 header is read as the 40-byte one, so the palette is looked for after it.
    "q/pal8os2v2-16.bmp",
    // The compression of 1-bit files is not examined.
    "q/pal1huffmsb.bmp",
    // Embedded colour profiles are not applied.
    "q/rgb24prof2.bmp",
};

// Every file decodes or is refused with a number. One that decodes shows the colours of the
// first file (in the notes' order, good files first) that decodes and has the same reference:
// the renderings are not in this copy, but files that share one must agree. Alpha is left out:
// the decoder keeps the fourth byte of 32-bit pixels even where the format calls it unused.
TEST_F(BmpSuite, EveryFileDecodesOrIsRefusedWithANumber) {
    std::vector<std::string> order;
    const auto references = bmp_references(order);
    ASSERT_GE(references.size(), 90u);
    std::map<std::string, LayerImage> first_of_reference;
    for (const std::string& name : order) {
        const std::string& reference = references.at(name);
        if (reference == "N/A" || first_of_reference.count(reference) != 0) continue;
        LayerImage image;
        if (decode_bmp(read_whole_file(corpus_dir() / "bmpsuite" / name), image, name) == 0)
            first_of_reference.emplace(reference, std::move(image));
        take_error();
    }
    int compared = 0;
    for (const char* dir : {"g", "q", "b", "x"}) {
        for (const auto& path : files_in(corpus_dir() / "bmpsuite" / dir, ".bmp")) {
            const std::string name = std::string(dir) + "/" + path.filename().string();
            ASSERT_EQ(references.count(name), 1u) << name << " is not in the notes";
            LayerImage image;
            const auto file = read_whole_file(path);
            const int result = decode_bmp(file, image, path.filename().string());
            const std::uint32_t error = take_error();
            EXPECT_EQ(result != 0, error != 0) << path;
            if (result != 0 || bmp_read_differently.count(name) != 0) continue;
            const auto first = first_of_reference.find(references.at(name));
            if (first == first_of_reference.end()) continue;  // no reference
            expect_same_colours(first->second, image, name);
            ++compared;
        }
    }
    EXPECT_GE(compared, 40);
    for (const char* name : {"b/reallybig.bmp", "b/shortfile.bmp", "b/badbitcount.bmp", "b/rletopdown.bmp",
                             "b/badrle.bmp", "b/badwidth.bmp"}) {
        LayerImage image;
        EXPECT_NE(decode_bmp(read_whole_file(corpus_dir() / "bmpsuite" / name), image, name), 0) << name;
        take_error();
    }
}

}  // namespace
}  // namespace nv::test
