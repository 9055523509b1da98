// The image-set command, image_set_free and image_set_query run as whole scripts.
#include <gtest/gtest.h>

#include <functional>

#include "graphics/image_set_format.h"
#include "support/picture_files.h"
#include "support/script_run.h"

namespace nv {
namespace {

using test::ScriptRun;

// Builds width*height one-component samples row by row, and each sample depends only on its
// column, so every row is the same. The samples are encoded as a one-component JPEG. With width 8
// and `x < 4 ? 255 : 0`, columns 0..3 are 255 and columns 4..7 are 0.
std::vector<std::uint8_t> grey_jpeg(int width, int height, const std::function<std::uint8_t(int)>& sample_at_x) {
    std::vector<std::uint8_t> samples;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) samples.push_back(sample_at_x(x));
    return test::encode_jpeg_picture(width, height, 1, samples);
}

// Copies the bytes one for one into a std::string, which is the form ScriptRun takes for file
// contents.
std::string as_text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Entry 0: 8 x 2 red, opaque on its left half only; entry 1: 2 x 2 green, opaque.
std::string sample_set() {
    // The three header values passed to write_image_set (640, -1, 30) come back through
    // image_set_query header16, header20 and header24 in the test below.
    std::vector<image_set::EntryPictures> entries(2);
    entries[0].colour = test::solid_jpeg(8, 2, 255, 0, 0);
    entries[0].alpha = grey_jpeg(8, 2, [](int x) { return x < 4 ? 255 : 0; });
    entries[1].colour = test::solid_jpeg(2, 2, 0, 255, 0);
    entries[1].alpha = grey_jpeg(2, 2, [](int) { return 255; });
    return as_text(image_set::write_image_set(entries, {640, -1, 30}));
}

// Entry 1 is 2 wide and entry 0 is 8 wide, so the queried width shows which entry is displayed:
// index 5 lands on entry 1 and index -3 lands on entry 0. The final `image_set "a", entry=0` runs
// after image_set_free, and the run must still not fail.
TEST(ImageSetRun, EntriesAreShownClampedAndTheSetIsReleased) {
    // The file is registered under "sets\\a.dat" while the script names "sets/a.dat", so the load
    // succeeding shows that both separators find the same file.
    ScriptRun run(
        "global int high, low, left, right, colour, count, v16, v20, v24, count_after, v20_after\n"
        "*SYSTEM_START\nlayer_create \"a\", file=\"\", order=1\n"
        "image_set \"a\", \"sets/a.dat\", 5\nlayer_query \"a\", dest=high, width\n"
        "image_set \"a\", entry=-3\nlayer_query \"a\", dest=low, width\n"
        "layer_query \"a\", dest=left, alpha_at_window=0, px=1, py=1\n"
        "layer_query \"a\", dest=right, alpha_at_window=0, px=6, py=1\n"
        "layer_query \"a\", dest=colour, color_at, px=6, py=0\n"
        "image_set_query count, dest=count\nimage_set_query header16, dest=v16\n"
        "image_set_query header20, dest=v20\nimage_set_query header24, dest=v24\n"
        "image_set_free\nimage_set_query count, dest=count_after\nimage_set_query header20, dest=v20_after\n"
        "image_set \"a\", entry=0\nend_engine\n",
        5, {}, {{"sets\\a.dat", sample_set()}});
    ASSERT_TRUE(run.compiled()) << run.compile_error();
    ASSERT_FALSE(run.failed()) << run.error();
    EXPECT_EQ(run.integer("high"), 2) << "an index above the last shows the last entry";
    EXPECT_EQ(run.integer("low"), 8) << "an index below 0 shows entry 0";
    // Pixel (1, 1) lies in the left half of entry 0, where the alpha picture is 255; (6, 1) lies
    // in the right half, where it is 0. The slack of 5 absorbs JPEG loss in the alpha picture.
    EXPECT_GE(run.integer("left"), 250);
    EXPECT_LE(run.integer("right"), 5);
    // The queried colour is 0xRRGGBB, so a value of at least 0xF00000 means the red channel is at
    // least 0xF0, even where alpha is 0.
    EXPECT_GE(run.integer("colour"), 0xF00000) << "colour is kept under a transparent alpha";
    EXPECT_EQ(run.integer("count"), 2);
    EXPECT_EQ(run.integer("v16"), 640);
    EXPECT_EQ(run.integer("v20"), -1);
    EXPECT_EQ(run.integer("v24"), 30);
    // After image_set_free the entry count drops to 0, while header20 below still reads the value
    // loaded earlier.
    EXPECT_EQ(run.integer("count_after"), 0);
    EXPECT_EQ(run.integer("v20_after"), -1) << "the header values outlive the set";
}

TEST(ImageSetRun, UnusableFilesAndLayersAreReported) {
    std::vector<image_set::EntryPictures> broken(1), mismatched(1);
    // Five bytes that do not decode as a picture; the run reports them with the same number as the
    // size mismatch below.
    broken[0].colour = {0xFF, 0xD8, 0xFF, 0x00, 0x01};
    // The colour picture is 4 x 4 but its alpha is 2 x 4, so colour and alpha disagree in size.
    mismatched[0].colour = test::solid_jpeg(4, 4, 1, 2, 3);
    mismatched[0].alpha = grey_jpeg(2, 4, [](int) { return 9; });
    const std::vector<std::pair<std::string, std::string>> files = {
        {"a.dat", sample_set()},
        {"short.dat", "too short"},
        {"broken.dat", as_text(image_set::write_image_set(broken, {}))},
        {"mismatched.dat", as_text(image_set::write_image_set(mismatched, {}))},
    };
    struct Case {
        const char* command;
        std::uint32_t error;  // 0: runs to the end
    };
    // A missing file and a file too short to hold a set share one error number. A layer name that
    // does not exist gives its own number. The two quiet cases show that showing an entry with no
    // set loaded is ignored, and that `image_set file=` loads a set without naming a layer.
    const Case cases[] = {
        {"image_set \"a\", \"missing.dat\"", 104010},
        {"image_set \"a\", \"short.dat\"", 104010},
        {"image_set \"nothing\", \"a.dat\", 0", 101250},
        {"image_set \"a\", \"broken.dat\", 0", 100210},
        {"image_set \"a\", \"mismatched.dat\", 0", 100210},
        {"image_set \"a\", entry=1", 0},  // no set held: nothing to show
        {"image_set file=\"a.dat\"\nimage_set \"a\", entry=0", 0},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh run in which layer "a" exists, so errors from earlier cases
        // cannot leak into later ones.
        ScriptRun run("*SYSTEM_START\nlayer_create \"a\", file=\"\", order=1\n" + std::string(c.command) +
                          "\nend_engine\n",
                      5, {}, files);
        ASSERT_TRUE(run.compiled()) << run.compile_error();
        // A run must fail exactly when the case gives a nonzero error number.
        EXPECT_EQ(run.failed(), c.error != 0) << c.command << ": " << run.error();
        if (c.error != 0) {
            EXPECT_EQ(run.error_number(), c.error) << c.command;
        }
    }
}

}  // namespace
}  // namespace nv
