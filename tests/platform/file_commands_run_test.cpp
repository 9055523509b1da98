// file_ops and file_find run as whole scripts: layer images written to files (and read back by
// ImageMagick), the JPEG quality and PNG alpha rules, the errors, save file deletion, folders
// and the query answers by destination type.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "graphics/image_decoders.h"
#include "graphics/layer_tree.h"
#include "host/headless/png_writer.h"
#include "support/picture_files.h"
#include "support/run_program.h"
#include "support/script_run.h"

namespace nv {
namespace {

namespace fs = std::filesystem;
using test::ScriptRun;

// Runs the test inside a fresh folder: script runs resolve file names against the current
// folder, as the engine does in the game folder it starts in.
class FileCommandsRun : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = fs::current_path();
        folder_ = test::make_temp_folder("file-commands");
        fs::current_path(folder_);
    }
    void TearDown() override {
        fs::current_path(saved_);
        fs::remove_all(folder_);
    }

    std::vector<std::uint8_t> bytes(const std::string& relative) {
        std::ifstream in(folder_ + relative, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    fs::path saved_;
    std::string folder_;
};

// A 3 x 2 picture with a different colour in every pixel and alpha 0x80 in the top left one.
std::vector<std::uint8_t> rgba_picture() {
    return {255, 0,   0,   0x80, 0,  255, 0,  255, 0,  0,   255, 255,
            10,  20,  30,  255,  40, 50,  60, 255, 70, 80,  90,  255};
}

std::pair<std::string, std::string> picture_file() {
    const std::vector<std::uint8_t> png = test::encode_rgba_png(3, 2, rgba_picture());
    return {"pic.png", std::string(png.begin(), png.end())};
}

ScriptRun run_with_picture(const std::string& lines) {
    return ScriptRun("global int r\nglobal real f\nglobal str t\n*SYSTEM_START\n"
                     "layer_create \"a\", file=\"pic\", order=1\n" + lines + "\nend_engine\n",
                     60, {}, {}, {picture_file()});
}

TEST_F(FileCommandsRun, ThreeByTwoLayerAsBmpIsTheSeventyEightByteFile) {
    ScriptRun run = run_with_picture("file_ops \"Shot\", layer=\"a\", bmp=1");
    ASSERT_TRUE(run.compiled()) << run.compile_error();
    ASSERT_FALSE(run.failed()) << run.error();
    const std::vector<std::uint8_t> f = bytes("shot.bmp");
    ASSERT_EQ(f.size(), 78u);
    // Bottom row first, blue-green-red, three zero bytes of padding; the alpha is dropped.
    const std::vector<std::uint8_t> rows = {30, 20, 10, 60, 50, 40, 90, 80, 70, 0, 0, 0,
                                            0,  0,  255, 0, 255, 0, 255, 0, 0,  0, 0, 0};
    EXPECT_EQ(std::vector<std::uint8_t>(f.begin() + 54, f.end()), rows);
}

// The first value of the JPEG's luminance quantisation table: 255 at quality 1 (baseline
// limits it), 1 at 100, 3 at 90.
int luminance_dc_step(const std::vector<std::uint8_t>& f) {
    for (std::size_t at = 2; at + 5 < f.size() && f[at] == 0xFF;) {
        if (f[at + 1] == 0xDB) return f[at + 5];
        at += 2 + static_cast<std::size_t>(f[at + 2] << 8 | f[at + 3]);
    }
    return -1;
}

TEST_F(FileCommandsRun, JpegQualityIsClampedAndDefaultsToNinety) {
    ScriptRun run = run_with_picture(
        "file_ops \"q0\", layer=\"a\", jpeg=1, quality=0\n"
        "file_ops \"q250.JPG\", layer=\"a\", jpeg=1, quality=250\n"
        "file_ops \"plain\", layer=\"a\", bmp=1, jpeg=1\n"     // a later format overrides
        "file_ops \"other\", layer=\"a\", jpeg=2, quality=0");  // only 1 chooses JPEG
    ASSERT_FALSE(run.failed()) << run.error();
    EXPECT_EQ(luminance_dc_step(bytes("q0.jpg")), 255);
    EXPECT_EQ(luminance_dc_step(bytes("q250.jpg")), 1);
    EXPECT_FALSE(fs::exists(folder_ + "q250.JPG.jpg"));
    EXPECT_EQ(luminance_dc_step(bytes("plain.jpg")), 3);
    EXPECT_TRUE(fs::exists(folder_ + "other.png"));
}

TEST_F(FileCommandsRun, PngOfALayerWithoutAlphaIsOpaqueAndTheLayerKeepsIt) {
    // An empty file name makes a 1 x 1 layer of transparent black whose alpha is unused.
    ScriptRun run = run_with_picture("layer_create \"b\", file=\"\", order=2\n"
                                     "file_ops \"b\", layer=\"b\"\nfile_ops \"a\", layer=\"a\", png=1");
    ASSERT_FALSE(run.failed()) << run.error();
    std::vector<std::uint8_t> bgra;
    int w = 0, h = 0;
    ASSERT_TRUE(host::read_png(folder_ + "b.png", bgra, w, h));
    ASSERT_EQ(bgra.size(), 4u);
    EXPECT_EQ(bgra[3], 255);
    const LayerRecord* b = layer_of(*find_layer(run.engine(), "W0/b", LayerKind::image));
    EXPECT_EQ(b->pixels->pixels[3], 255) << "the layer keeps its new alpha";
    // A picture with its own transparency keeps it.
    ASSERT_TRUE(host::read_png(folder_ + "a.png", bgra, w, h));
    ASSERT_EQ(w, 3);
    EXPECT_EQ(bgra[3], 0x80);
}

// Reads an image file with ImageMagick as 8-bit RGBA.
std::vector<std::uint8_t> read_by_imagemagick(const std::string& path) {
    const std::string raw = path + ".rgba";
    const auto r = test::run_program("/usr/bin/convert " + test::quoted(path) + " -depth 8 " + test::quoted("rgba:" + raw));
    EXPECT_EQ(r.status, 0) << r.output;
    std::ifstream in(raw, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(FileCommandsRun, ImageMagickReadsTheWrittenFilesBackToTheSamePixels) {
    if (!fs::exists("/usr/bin/convert")) GTEST_SKIP() << "ImageMagick is not installed (./setup installs it)";
    ScriptRun run = run_with_picture("file_ops \"out\", layer=\"a\", bmp=1\nfile_ops \"out\", layer=\"a\"\n"
                                     "file_ops \"out\", layer=\"a\", jpeg=1, quality=100");
    ASSERT_FALSE(run.failed()) << run.error();
    const std::vector<std::uint8_t> picture = rgba_picture();
    std::vector<std::uint8_t> opaque = picture;
    opaque[3] = 255;  // BMP and JPEG have no alpha
    EXPECT_EQ(read_by_imagemagick(folder_ + "out.png"), picture);
    EXPECT_EQ(read_by_imagemagick(folder_ + "out.bmp"), opaque);
    // JPEG is lossy: ImageMagick's pixels agree with the engine's own decoding of the file.
    const std::vector<std::uint8_t> jpeg = bytes("out.jpg");
    LayerImage decoded;
    ASSERT_EQ(decode_jpeg({jpeg.data(), jpeg.size()}, decoded, "out.jpg"), 0);
    const std::vector<std::uint8_t> seen = read_by_imagemagick(folder_ + "out.jpg");
    ASSERT_EQ(seen.size(), 24u);
    for (std::size_t i = 0; i < 6; ++i) {
        for (std::size_t c = 0; c < 3; ++c)
            EXPECT_NEAR(seen[4 * i + c], decoded.buffer.pixels[4 * i + 2 - c], 1) << "pixel " << i;
    }
}

// A screenshot: the display folder's picture as the window shows it.
TEST_F(FileCommandsRun, AFolderLayerGivesItsComposedPicture) {
    ScriptRun run = run_with_picture("layer_create \"a\", x=2, y=1\n"
                                     "file_ops folder=\"save\", make_folder=1\nfile_ops \"save/shot\", layer=\":W0/\"");
    ASSERT_FALSE(run.failed()) << run.error();
    std::vector<std::uint8_t> bgra;
    int w = 0, h = 0;
    ASSERT_TRUE(host::read_png(folder_ + "save/shot.png", bgra, w, h));
    ASSERT_EQ(w, 64);
    ASSERT_EQ(h, 48);
    const auto pixel = [&](int x, int y) {
        const std::uint8_t* p = &bgra[(static_cast<std::size_t>(y) * 64 + x) * 4];
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(pixel(3, 1), (std::vector<int>{0, 255, 0, 255}));  // moved in this frame, composed at once
    EXPECT_EQ(pixel(4, 2), (std::vector<int>{90, 80, 70, 255}));
}

// A folder inside the window's folder is written as it is, and is still drawn into its parent
// as an opaque picture afterwards.
TEST_F(FileCommandsRun, ANestedFolderKeepsHowItIsDrawn) {
    ScriptRun run = run_with_picture("layer_create \"f/\", width=8, height=8, order=3\n"
                                     "layer_create \"f/p\", file=\"pic\", order=1\nwait frames=1\n"
                                     "file_ops \"nested\", layer=\"f/\"");
    ASSERT_FALSE(run.failed()) << run.error();
    std::vector<std::uint8_t> bgra;
    int w = 0, h = 0;
    ASSERT_TRUE(host::read_png(folder_ + "nested.png", bgra, w, h));
    EXPECT_EQ(w, 8);
    EXPECT_EQ(layer_of(*find_layer(run.engine(), "W0/f", LayerKind::folder))->alpha_flag, 0);
}

TEST_F(FileCommandsRun, MissingLayerOrUncreatableFileStopsTheThread) {
    {
        ScriptRun run = run_with_picture("file_ops \"x\", layer=\"none\"\nr = 1");
        EXPECT_EQ(run.error_number(), 101250u);
        EXPECT_EQ(run.integer("r"), 0);
        EXPECT_FALSE(fs::exists(folder_ + "x.png"));
    }
    {
        test::StderrCapture terminal;
        ScriptRun run = run_with_picture("file_ops \"missing/x\", layer=\"a\"\nr = 1");
        EXPECT_FALSE(run.failed());
        EXPECT_NE(terminal.text().find("File Create Error."), std::string::npos) << "a message box says so";
    }
}

TEST_F(FileCommandsRun, DeletesTheSaveFileAndMakesFolders) {
    fs::create_directories(folder_ + "save");
    std::ofstream(folder_ + "save/data01.sd") << "x";
    std::ofstream(folder_ + "save/data02.sd") << "x";
    ScriptRun run("*SYSTEM_START\nfile_ops \"Save/Data01\", delete=1\nfile_ops folder=\"a/b/c\", make_folder=1\n"
                  "file_ops \"save/data02.sd\", \"save/copy.sd\", copy=1\nend_engine\n");
    ASSERT_FALSE(run.failed()) << run.error();
    EXPECT_FALSE(fs::exists(folder_ + "save/data01.sd"));
    EXPECT_TRUE(fs::is_directory(folder_ + "a/b/c"));
    EXPECT_TRUE(fs::exists(folder_ + "save/copy.sd"));
}

TEST_F(FileCommandsRun, QueriesAnswerByDestinationType) {
    std::ofstream("note.txt") << "12345";
    fs::create_directory("docs");
    ScriptRun run("global int i[6]\nglobal real f\nglobal str t = \"x\"\n*SYSTEM_START\n"
                  "file_find folder=\"note.txt\", exists=1, dest=i[0]\n"
                  "file_find folder=\"DOCS\", exists=1, dest=i[1]\n"
                  "file_find file=\"note.txt\", exists=1, size=1, dest=i[2]\n"  // the first selector answers
                  "file_find file=\"note.txt\", size=1, dest=i[3]\n"
                  "file_find \"note.txt\", image=\"note\", size=1, dest=i[4]\n"  // the highest name id is the kind
                  "file_find file=\"note.txt\", exists=1, dest=f\n"
                  "file_find folder=\"docs\", program=1, dest=t\n"
                  "file_find folder=\"docs\", program=1, dest=i[5]\n"
                  "file_find file=\"note.txt\", exists=1, dest=t\n"
                  "end_engine\n");
    ASSERT_TRUE(run.compiled()) << run.compile_error();
    EXPECT_EQ(run.integer("i", 0), 0);
    EXPECT_EQ(run.integer("i", 1), 1);
    EXPECT_EQ(run.integer("i", 2), 1);
    EXPECT_EQ(run.integer("i", 3), 5);
    EXPECT_EQ(run.integer("i", 4), 0);
    EXPECT_EQ(run.real("f"), 1.0);
    EXPECT_EQ(run.text("t"), "");
    EXPECT_EQ(run.integer("i", 5), 0);
    EXPECT_EQ(run.error_number(), 101140u) << "a number into a string variable";
}

}  // namespace
}  // namespace nv
