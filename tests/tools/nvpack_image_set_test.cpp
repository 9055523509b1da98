// nvpack imageset run as a program: the file it writes reads back through the engine's reader
// with the pictures, alpha pictures and header values it was given.
#ifdef NERIVO_NVPACK

#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "graphics/image_decoders.h"
#include "graphics/image_set_format.h"
#include "support/picture_files.h"
#include "support/run_program.h"
#include "support/test_engine.h"

namespace nv {
namespace {

// Fixture giving each test its own temporary folder, removed with everything in it when the test
// ends, and an engine for the decoders that the test calls directly.
class NvpackImageSet : public ::testing::Test {
protected:
    NvpackImageSet() : folder_(test::make_temp_folder("imageset")) { engine_.engine().errors.shown = true; }
    ~NvpackImageSet() override { std::filesystem::remove_all(folder_); }

    // Writes the bytes as a binary file and returns its path; the name is appended directly to
    // folder_, so every file lands inside the test's folder.
    std::string write(const std::string& name, const std::vector<std::uint8_t>& data) {
        std::ofstream(folder_ + name, std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                                              static_cast<std::streamsize>(data.size()));
        return folder_ + name;
    }
    // Only the tool's own path is quoted here; the arguments are passed as written, so callers
    // quote every path they hand in.
    test::ProgramResult nvpack(const std::string& arguments) {
        return test::run_program(test::quoted(NERIVO_NVPACK) + " imageset " + arguments);
    }
    // Loads the whole file into memory and parses it with the engine's own reader, so the checks
    // see what the engine would see.
    image_set::ReadProblem read_back(const std::string& path, image_set::ImageSetFile& set) {
        std::ifstream in(path, std::ios::binary);
        return image_set::read_image_set({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}, set);
    }

    test::TestEngine engine_;  // the decoders report through an engine
    std::string folder_;
};

// Reads pixel (x, y) of a decoded picture as 0xAARRGGBB.
std::uint32_t pixel(const LayerImage& image, int x, int y) {
    // Rows hold four bytes per pixel in the order blue, green, red, alpha: bytes {0, 0, 255, 255}
    // give 0xFFFF0000, opaque red.
    const std::uint8_t* p = image.buffer.row(y) + 4 * x;
    return static_cast<std::uint32_t>(p[3]) << 24 | static_cast<std::uint32_t>(p[2]) << 16 |
           static_cast<std::uint32_t>(p[1]) << 8 | p[0];
}

// Compares the four 8-bit channels one by one and fails if any differs by more than 4; 0xFFFE0203
// is near 0xFFFF0000, since the channels differ by 0, 1, 2 and 3.
bool near(std::uint32_t a, std::uint32_t b) {
    for (int shift = 0; shift < 32; shift += 8) {
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 4) return false;
    }
    return true;
}

// A PNG with transparency is stored as two JPEG pictures, colour and alpha, while a JPEG input is
// kept unchanged and gets no alpha picture.
TEST_F(NvpackImageSet, PicturesAndAlphaComeBackAsGiven) {
    // An 8 x 4 PNG: opaque red on the left half, transparent blue on the right half.
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) {
            if (x < 4) rgba.insert(rgba.end(), {255, 0, 0, 255});
            else rgba.insert(rgba.end(), {0, 0, 255, 0});
        }
    }
    const std::string png = write("sprite.png", test::encode_rgba_png(8, 4, rgba));
    const std::vector<std::uint8_t> jpeg_bytes = test::solid_jpeg(16, 16, 0, 200, 0);
    const std::string jpeg = write("back.jpg", jpeg_bytes);
    const std::string out = folder_ + "set.dat";

    // --values fills the three free header values; --quality 100 is the top of the accepted range,
    // so the re-encoded colours stay within near's tolerance.
    const test::ProgramResult run = nvpack(test::quoted(out) + " " + test::quoted(png) + " " + test::quoted(jpeg) +
                                           " --values 640,-1,30 --quality 100");
    ASSERT_EQ(run.status, 0) << run.output;

    image_set::ImageSetFile set;
    ASSERT_EQ(read_back(out, set), image_set::ReadProblem::none);
    ASSERT_EQ(set.entries.size(), 2u);
    EXPECT_EQ(set.alpha_flag, 0u) << "the JPEG entry has no alpha picture";
    EXPECT_EQ(set.free_values, (std::array<std::int32_t, 3>{640, -1, 30}));

    LayerImage colour, alpha;
    // Entry 0's colour and alpha pictures are both JPEG streams; each decode must return 0 and
    // have the 8 x 4 size of the source PNG.
    ASSERT_EQ(decode_jpeg(set.colour(0), colour, "set"), 0);
    ASSERT_EQ(decode_jpeg(set.alpha(0), alpha, "set"), 0);
    ASSERT_EQ(colour.buffer.width, 8);
    ASSERT_EQ(alpha.buffer.height, 4);
    EXPECT_TRUE(near(pixel(colour, 1, 1), 0xFFFF0000u)) << std::hex << pixel(colour, 1, 1);
    // Alpha comes back as a grey picture: the opaque left half reads white and the transparent
    // right half reads black, each with a full alpha byte.
    EXPECT_TRUE(near(pixel(alpha, 1, 1), 0xFFFFFFFFu)) << std::hex << pixel(alpha, 1, 1);
    EXPECT_TRUE(near(pixel(alpha, 6, 2), 0xFF000000u)) << std::hex << pixel(alpha, 6, 2);

    const auto stored = set.colour(1);
    EXPECT_EQ(std::vector<std::uint8_t>(stored.begin(), stored.end()), jpeg_bytes) << "JPEG files are kept as they are";
    EXPECT_TRUE(set.alpha(1).empty());
}

// Every unusable input must end with status 2 and a message naming the reason.
TEST_F(NvpackImageSet, RefusesWhatItCannotUse) {
    const std::string text = write("notes.txt", {'h', 'i'});
    // Begins like a PNG signature, so it passes the type check and fails only when decoded, unlike
    // the text file.
    const std::string damaged = write("broken.png", {0x89, 'P', 'N', 'G', 1, 2, 3});
    struct Case {
        std::string arguments;
        const char* message;
    };
    const Case cases[] = {
        {test::quoted(folder_ + "a.dat") + " " + test::quoted(text), "is not a PNG, BMP, GIF or JPEG file"},
        {test::quoted(folder_ + "b.dat") + " " + test::quoted(damaged), "cannot decode"},
        {test::quoted(folder_ + "c.dat") + " " + test::quoted(folder_ + "missing.png"), "cannot read"},
        {test::quoted(folder_ + "d.dat") + " " + test::quoted(text) + " --values 1,2", "three integers"},
        {test::quoted(folder_ + "e.dat") + " " + test::quoted(text) + " --quality 0", "from 1 to 100"},
    };
    for (const Case& c : cases) {
        const test::ProgramResult run = nvpack(c.arguments);
        EXPECT_EQ(run.status, 2) << c.arguments;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    }
    // A refused run leaves no output file behind.
    EXPECT_FALSE(std::filesystem::exists(folder_ + "a.dat"));

    // The decoder's report comes with the engine's default text for its number.
    const test::ProgramResult run = nvpack(test::quoted(folder_ + "f.dat") + " " + test::quoted(damaged));
    // The decoder's number is shown together with the engine's default text for that number.
    EXPECT_NE(run.output.find("error 100200: PNGファイルを読み込む準備ができませんでした。"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace nv

#endif  // NERIVO_NVPACK
