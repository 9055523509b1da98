// nvpack check run as a program on projects the tests make: every kind of asset the engine
// refuses or shows differently is listed once with its reason, and a clean project gets nothing.
#ifdef NERIVO_NVPACK

#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "support/picture_files.h"
#include "support/run_program.h"
#include "support/test_engine.h"

namespace nv {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Stores the low 16 bits of v little-endian, low byte first. put32 splits v into two such halves,
// so put32(f, 2, 0x12345678) writes 78 56 34 12 at offsets 2 to 5.
void put16(Bytes& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

// A 2 x 2 Windows bitmap with a 40-byte header, `bits` per pixel, the pixel bytes given; masks
// (when given) follow the header.
Bytes bmp(int bits, std::int32_t height, std::uint32_t compression, const Bytes& pixels,
          const std::vector<std::uint32_t>& masks = {}) {
    // Pixel data starts after the 14-byte file header and the 40-byte info header (54), then any
    // 4-byte masks, then, for 8 bits per pixel, a palette of 256 entries of 4 bytes each. For
    // example, three masks give 54 + 12 = 66.
    const std::size_t offset = 54 + 4 * masks.size() + (bits == 8 ? 1024 : 0);
    Bytes f(offset, 0);
    f[0] = 'B';
    f[1] = 'M';
    // The offsets follow the Windows bitmap layout: data offset at 10, header size at 14, width at
    // 18, height at 22 (negative for top-down rows), planes at 26, bit count at 28 and compression
    // at 30.
    put32(f, 10, static_cast<std::uint32_t>(offset));
    put32(f, 14, 40);
    put32(f, 18, 2);
    put32(f, 22, static_cast<std::uint32_t>(height));
    put16(f, 26, 1);
    put16(f, 28, static_cast<std::uint32_t>(bits));
    put32(f, 30, compression);
    for (std::size_t k = 0; k < masks.size(); ++k) put32(f, 54 + 4 * k, masks[k]);
    for (const std::uint8_t b : pixels) f.push_back(b);
    // The file size is written last, once the pixels have been appended. With three masks and 16
    // pixel bytes it is 66 + 16 = 82.
    put32(f, 2, static_cast<std::uint32_t>(f.size()));
    return f;
}

// Uses the 12-byte core header, in which width, height, planes and bit count are 16-bit fields at
// 18, 20, 22 and 24. Pixel data starts at 26 = 14 + 12, and the pixel bytes stay zero.
Bytes os2_bmp() {
    Bytes f(26 + 2 * 4, 0);  // 2 x 2, 24 bits, rows padded to 8 bytes
    f[0] = 'B';
    f[1] = 'M';
    put32(f, 2, static_cast<std::uint32_t>(f.size()));
    put32(f, 10, 26);
    put32(f, 14, 12);
    put16(f, 18, 2);
    put16(f, 20, 2);
    put16(f, 22, 1);
    put16(f, 24, 24);
    return f;
}

// A 2 x 2 PNG of `colour_type` written by libpng; `adjust` adds chunks.
Bytes png(int colour_type, const std::function<void(png_structp, png_infop)>& adjust) {
    Bytes out;
    // The write callback appends each block that libpng produces to out, which it reaches through
    // the io pointer. No flush function is given.
    png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(p);
    png_set_write_fn(
        p, &out,
        [](png_structp s, png_bytep data, png_size_t n) {
            auto* o = static_cast<Bytes*>(png_get_io_ptr(s));
            o->insert(o->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(p, info, 2, 2, 8, colour_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // adjust runs after the header fields are set and before png_write_info, so the chunks it adds
    // (palette, transparency, gamma) are written ahead of the image rows.
    if (adjust) adjust(p, info);
    png_write_info(p, info);
    // Bytes per pixel are one palette index, three for RGB and four otherwise. Rows are filled
    // with 0x80, while palette rows hold index 0, which is the first colour.
    const int channels = colour_type == PNG_COLOR_TYPE_PALETTE ? 1 : colour_type == PNG_COLOR_TYPE_RGB ? 3 : 4;
    Bytes row(static_cast<std::size_t>(2 * channels), 0x80);
    if (colour_type == PNG_COLOR_TYPE_PALETTE) row.assign(2, 0);
    for (int y = 0; y < 2; ++y) png_write_row(p, row.data());
    png_write_end(p, nullptr);
    png_destroy_write_struct(&p, &info);
    return out;
}

Bytes palette_png(bool transparent) {
    return png(PNG_COLOR_TYPE_PALETTE, [transparent](png_structp p, png_infop info) {
        png_color colours[2] = {{255, 0, 0}, {0, 0, 255}};
        png_set_PLTE(p, info, colours, 2);
        png_byte alpha[1] = {0};
        // The single tRNS entry gives palette index 0 an alpha of 0. Every pixel uses index 0, so
        // the transparent variant is fully see-through.
        if (transparent) png_set_tRNS(p, info, alpha, 1, nullptr);
    });
}

Bytes gamma_png(double gamma) {
    // The base project uses a gamma of 1/2.2 and the warning case uses 1.0, so that value alone
    // decides whether gAMA is reported.
    return png(PNG_COLOR_TYPE_RGB, [gamma](png_structp p, png_infop info) { png_set_gAMA(p, info, gamma); });
}

// A GIF of `images` 1 x 1 images.
Bytes gif(int images) {
    Bytes f = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255};
    // Each image repeats the same extension and image bytes, so gif(3) holds three images and
    // gif(1) holds one. The 0x3B byte ends the file.
    for (int k = 0; k < images; ++k) {
        // A frame delay, as animations have, then a 1 x 1 image.
        for (const std::uint8_t b : {0x21, 0xF9, 4, 0, 10, 0, 0, 0, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0})
            f.push_back(b);
    }
    f.push_back(0x3B);
    return f;
}

// Only the format tag varies: 1 passes, while 3 (floating point) and 0xFFFE (extensible) are
// refused. The RIFF size of 36 + 4 = 40 is the 48 bytes less the 8 taken by "RIFF" and the size
// itself, and the byte rate of 16000 is 8000 samples times 2 bytes.
Bytes wav(std::uint32_t tag) {
    Bytes f(48, 0);  // the header and four bytes of silence
    const auto text = [&f](std::size_t at, const char* t) { std::copy(t, t + 4, f.begin() + static_cast<std::ptrdiff_t>(at)); };
    text(0, "RIFF");
    put32(f, 4, 36 + 4);
    text(8, "WAVE");
    text(12, "fmt ");
    put32(f, 16, 16);
    put16(f, 20, tag);
    put16(f, 22, 1);
    put32(f, 24, 8000);
    put32(f, 28, 16000);
    put16(f, 32, 2);
    put16(f, 34, 16);
    text(36, "data");
    put32(f, 40, 4);
    return f;
}

// Four 4-byte pixels, each ending in 255. The invisible case differs only in setting that last
// byte of each pixel to 0.
const Bytes opaque_32bit_pixels = {1, 2, 3, 255, 1, 2, 3, 255, 1, 2, 3, 255, 1, 2, 3, 255};

class NvpackCheckTest : public ::testing::Test {
protected:
    // Each test gets its own temporary root, which is removed with everything in it when the
    // fixture is destroyed; errors from the removal are ignored.
    NvpackCheckTest() : root_(test::make_temp_folder("nvpack_check")) {}
    ~NvpackCheckTest() override {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    void write(const std::string& relative, const Bytes& bytes) {
        // Paths are made by joining root_ and relative as plain strings, and missing parent
        // folders are created before the file is opened.
        const std::filesystem::path path = root_ + relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                     static_cast<std::streamsize>(bytes.size()));
    }
    void write_text(const std::string& relative, const std::string& text) { write(relative, Bytes(text.begin(), text.end())); }
    // A project whose assets the engine reads as a viewer shows them, named by its script.
    void write_clean_project() {
        // Files the script names and files no script names (alpha32.bmp, masked_plain.bmp,
        // srgb.png) are both present. An empty report therefore covers files found on disk as well
        // as those reached from the script, just as the unnamed invisible.bmp below is still
        // reported.
        write("cg/back.bmp", test::solid_bmp(2, 2, 0x336699));
        write("cg/alpha32.bmp", bmp(32, 2, 0, opaque_32bit_pixels));
        // Compression 3 with the masks in red, green, blue order passes; the masks case writes the
        // same masks blue first and is reported.
        write("cg/masked_plain.bmp", bmp(32, 2, 3, opaque_32bit_pixels, {0x00FF0000, 0x0000FF00, 0x000000FF}));
        write("cg/face.png", test::encode_rgba_png(2, 2, Bytes(16, 0x80)));
        write("cg/palette.png", palette_png(false));
        write("cg/srgb.png", gamma_png(1 / 2.2));
        write("cg/still.gif", gif(1));
        write("sound/click.wav", wav(1));
        // Assets are named with an extension, without one, and as a mask image, so every way of
        // naming must resolve to an existing file.
        write_text("scripts/start.nvs",
                   "*SYSTEM_START\n"
                   "    layer_create \"a\", file=\"cg/back\", order=1\n"
                   "    layer_create \"b\", file=\"cg/face.png\", order=2\n"
                   "    layer_create \"c\", file=\"cg/still\", mask_image=\"cg/palette\", order=3\n"
                   "    sound_set \"se\", file=\"sound/click\", play=1\n"
                   "    end_engine\n");
    }
    test::ProgramResult check() {
        // The nvpack path is used unquoted, unlike the project root.
        return test::run_program(std::string(NERIVO_NVPACK) + " check " + test::quoted(root_));
    }
    std::string root_;
};

TEST_F(NvpackCheckTest, CleanProjectHasNothingToReport) {
    write_clean_project();
    const test::ProgramResult r = check();
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("warning:"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("error:"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("no problems found"), std::string::npos) << r.output;
}

TEST_F(NvpackCheckTest, ListsEveryProblemAssetOnceWithItsReason) {
    write_clean_project();
    struct Case {
        std::string file;    // written by the test, or the script position of a name
        Bytes bytes;         // empty: a name in the script, no file
        std::string reason;  // part of the listed problem
        bool fails;
    };
    // fails says whether a case must be listed as an error rather than a warning; any error makes
    // the run exit with status 1.
    const std::vector<Case> cases = {
        {"cg/invisible.bmp", bmp(32, 2, 0, {9, 8, 7, 0, 9, 8, 7, 0, 9, 8, 7, 0, 9, 8, 7, 0}), "alpha bytes are all 0", false},
        {"cg/masks.bmp", bmp(32, 2, 3, opaque_32bit_pixels, {0x000000FF, 0x0000FF00, 0x00FF0000}), "bit masks", false},
        {"cg/rle.bmp", bmp(8, 2, 1, {2, 0, 0, 1}), "run-length", true},
        {"cg/topdown.bmp", bmp(24, -2, 0, Bytes(16, 0)), "top-down", true},
        {"cg/os2.bmp", os2_bmp(), "OS/2", true},
        {"cg/keyed.png", palette_png(true), "tRNS", false},
        {"cg/linear.png", gamma_png(1.0), "gAMA", false},
        {"cg/anim.gif", gif(3), "first of its 3 images", false},
        {"sound/wide.wav", wav(0xFFFE), "extensible", true},
        {"sound/float.wav", wav(3), "floating-point", true},
        {"cg/layers.psd", {'8', 'B', 'P', 'S', 0, 1}, "Photoshop", true},
        {"scripts/more.nvs line 3", {}, "\"cg/nowhere\" is in no file", false},
        {"scripts/more.nvs line 4", {}, "\"sound/silence\" is in no file", false},
        {"scripts/more.nvs line 5", {}, "\"cg/FACE\" is the file \"cg/face.png\" only when letter case is ignored", false},
    };
    for (const Case& c : cases) {
        // Only cases with bytes become files. The cases given as script positions come from
        // more.nvs below.
        if (!c.bytes.empty()) write(c.file, c.bytes);
    }
    write_text("scripts/more.nvs",
               "*more\n"
               "    layer_create \"x\", file=\"cg/back\"\n"
               "    layer_create \"y\", file=\"cg/nowhere\"\n"
               "    sound_set \"z\", file=\"sound/silence\"\n"
               "    layer_create \"w\", file=\"cg/FACE\"\n"
               "    layer_create \"v\", file=\"cg/nowhere\"\n"  // named twice, listed once
               "    return\n");

    const test::ProgramResult r = check();
    EXPECT_EQ(r.status, 1) << r.output;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // For example, cg/rle.bmp must appear as "error: cg/rle.bmp: " and cg/anim.gif as
        // "warning: cg/anim.gif: ".
        const std::string head = std::string(c.fails ? "error: " : "warning: ") + c.file + ": ";
        const std::size_t at = r.output.find(head);
        ASSERT_NE(at, std::string::npos) << r.output;
        // Searching again from one byte past the first match proves the head occurs only once.
        EXPECT_EQ(r.output.find(head, at + 1), std::string::npos) << "listed twice:\n" << r.output;
        const std::string line = r.output.substr(at, r.output.find('\n', at) - at);
        EXPECT_NE(line.find(c.reason), std::string::npos) << line;
        const std::size_t fix = r.output.find('\n', at);
        // The newline ending each finding must be followed directly by the indented advice line.
        EXPECT_EQ(r.output.compare(fix, 10, "\n    fix: "), 0) << r.output;
    }
    std::size_t findings = 0;
    // The number of advice lines must equal the 14 cases, so the base project's files and the
    // repeated name add no findings of their own.
    for (std::size_t at = r.output.find("\n    fix: "); at != std::string::npos; at = r.output.find("\n    fix: ", at + 1)) ++findings;
    EXPECT_EQ(findings, cases.size()) << r.output;
}

TEST_F(NvpackCheckTest, OnlyWarningsExitZero) {
    write_clean_project();
    // Two images are enough to draw the multi-image warning, and warnings alone leave the exit
    // status at 0.
    write("cg/anim.gif", gif(2));
    const test::ProgramResult r = check();
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("warning: cg/anim.gif: "), std::string::npos) << r.output;
}

TEST_F(NvpackCheckTest, ScriptThatDoesNotCompileStopsTheGame) {
    write_clean_project();
    // A command the compiler does not know makes the scripts fail as a whole. This is reported as
    // one error, and the output must also name the broken file.
    write_text("scripts/broken.nvs", "*broken\n    no_such_command 1\n");
    const test::ProgramResult r = check();
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("error: scripts: do not compile"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("broken.nvs"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace nv

#endif  // NERIVO_NVPACK
