// The image-processing command (layer_edit) run from scripts: the selectors' order, the value
// and rectangle arguments, the errors, text drawing and the text style slot.
#include <gtest/gtest.h>

#include <cstring>

#include "graphics/layer_tree.h"
#include "support/picture_files.h"
#include "support/script_run.h"
#include "text/fake_fonts.h"

namespace nv {
namespace {

using test::ScriptRun;

// A 4 x 4 picture: red 60 x, green 60 y, blue 0x40, opaque.
std::string picture() {
    // Pixels go in row by row as R, G, B, A bytes, so pixel (x, y) starts at byte 16 * y + 4 * x;
    // for example (3, 2) holds red 180, green 120, blue 0x40.
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) rgba.insert(rgba.end(), {static_cast<std::uint8_t>(60 * x), static_cast<std::uint8_t>(60 * y), 0x40, 0xFF});
    const std::vector<std::uint8_t> png = test::encode_rgba_png(4, 4, rgba);
    // The PNG's bytes are carried in a std::string, which can hold zero bytes, because the file
    // list pairs names with string contents.
    return std::string(png.begin(), png.end());
}

// Runs `lines` after the layer "a" was made from the picture.
std::unique_ptr<ScriptRun> run_with_picture(const std::string& lines) {
    // The script declares the globals the tests read back, makes "a" at order 1 from p.png, runs
    // the given lines and ends the engine; the last list supplies p.png's bytes under that name.
    auto run = std::make_unique<ScriptRun>(
        "global int r, g, w, h\n*SYSTEM_START\nlayer_create \"a\", file=\"p.png\", order=1\n" + lines + "\nend_engine\n",
        5, std::vector<std::string>{}, std::vector<std::pair<std::string, std::string>>{},
        std::vector<std::pair<std::string, std::string>>{{"p.png", picture()}});
    // EXPECT rather than ASSERT because gtest's ASSERT cannot be used in a function that returns a
    // value; a failed compile is reported and the run is still returned.
    EXPECT_TRUE(run->compiled()) << run->compile_error();
    return run;
}

// Each case must fail the run with its error number; the last two show that when several selectors
// are given, the first in the command's own order decides the error, not the first written on the
// line.
TEST(LayerEditRun, ErrorsOfTheArguments) {
    struct Case {
        const char* lines;
        std::uint32_t error;
    };
    const Case cases[] = {
        {"layer_edit \"a\", dest=\"f/\", copy=1", 101291},
        {"layer_edit \"a\", dest2=\"f/\", draw_masked=1", 101291},
        {"layer_edit \"a\", saturation=1, value=257", 101000},
        {"layer_edit \"a\", tone=1, value=-1", 101000},
        {"layer_edit \"a\", flip=1, value=2", 101000},
        {"layer_edit \"a\", trim=1, value=16", 101000},
        {"layer_edit \"a\", scale_nearest=1, dest_width=0, dest_height=5", 101000},
        {"layer_edit \"a\", scale_nearest=1, dest_width=8193, dest_height=5", 101000},
        {"layer_edit \"a\", scale_bilinear=1, value=1, dest_width_100=819300, dest_height_100=100", 101000},
        {"layer_edit \"a\", scale_bicubic=1, value=1, dest_width_100=100, dest_height_100=99", 101000},
        {"layer_edit \"a\", rotate=1, value=90, x0=0", 101282},
        {"layer_edit \"a\", mosaic=1, value=2, x1=3", 101283},
        {"layer_edit \"a\", shuffle=1, value=2, y0_100=0", 101284},
        {"layer_edit \"a\", dest=\"b\", swap=1, x0=1", 101281},
        {"layer_edit \"a\", swap_display=1", 101297},
        {"layer_edit \"a\", draw=1", 101298},
        {"layer_edit \"a\", dest=\"b\", draw_masked=1", 101298},
        {"layer_edit \"a\", copy=1", 101296},
        {"layer_edit \"a\", copy_display=1", 101296},
        // Selectors are tested in their order: the scalings come before the colour filters,
        // which come before the copies.
        {"layer_edit \"a\", copy=1, saturation=1, value=300", 101000},
        {"layer_edit \"a\", saturation=1, rotate=1, x0=0", 101282},
    };
    // A fresh run per case, so no layer or failure carries over into the next case.
    for (const Case& c : cases) {
        auto run = run_with_picture(c.lines);
        EXPECT_TRUE(run->failed()) << c.lines;
        EXPECT_EQ(run->error_number(), c.error) << c.lines << ": " << run->error();
    }
}

// Each case leaves a layer "out"; the appended queries put its colour at (1, 1) in r and its size
// in w and h.
TEST(LayerEditRun, OperationsThroughTheCommand) {
    struct Case {
        // The expected colours carry no alpha byte.
        const char* lines;  // leaves r = colour at (1, 1) of "out", w x h its size
        std::int64_t colour;
        int w, h;
    };
    // Brightness 128 leaves source pixel (1, 1) at 0x3C3C40, and 138 adds 10 to each channel,
    // giving 0x46464A; in the negative case x1 is held to 3, so out is columns 2..3 by rows 1..3,
    // and out (1, 1) is source (3, 2), (180, 120, 0x40) negated to (0x4B, 0x87, 0xBF).
    const Case cases[] = {
        // The value is any expression, read as an integer.
        {"layer_edit \"a\", dest=\"out\", brightness=1, value=100 + 28", 0x3C3C40, 4, 4},
        {"layer_edit \"a\", dest=\"out\", brightness=1, value=138", 0x46464A, 4, 4},
        // A rectangle crops; the corners are held inside the target.
        {"layer_edit \"a\", dest=\"out\", negative=1, x0=2, y0=1, x1=99", 0x4B87BF, 2, 3},  // (3, 2) negated
        {"layer_edit \"a\", dest=\"out\", scale_nearest=1, dest_width=8, dest_height=2", 0x007840, 8, 2},
        // Nearest neighbour reads the rectangle in hundredths too, as the pixels they fall in:
        // columns 1..3 onto 3, so column 1 takes source column 2 (from 0..3 it would take 1).
        {"layer_edit \"a\", dest=\"out\", scale_nearest=1, x0_100=150, x1_100=399, dest_width=3, dest_height=4", 0x783C40, 3, 4},
        {"layer_edit \"a\", dest=\"out\", scale_bilinear=1, value=1, dest_width_100=700, dest_height_100=700", 0x1E1E40, 7, 7},
        {"layer_edit \"a\", dest=\"out\", scale_reduce=1, value=4, dest_width=2, dest_height=2", 0x969640, 2, 2},
        {"layer_edit \"a\", dest=\"out\", rotate=1, value=180", 0x787840, 4, 4},
        {"layer_edit \"a\", dest=\"out\", copy=1", 0x3C3C40, 4, 4},
        {"layer_edit \"a\", dest=\"out\", margins=1, x0=-1, y0=-1, x1=-1, y1=-1", 0x787840, 2, 2},
    };
    for (const Case& c : cases) {
        auto run = run_with_picture(std::string(c.lines) +
                                    "\nlayer_query \"out\", dest=r, color_at, px=1, py=1\nlayer_query \"out\", dest=w, width\n"
                                    "layer_query \"out\", dest=h, height");
        // ASSERT ends the whole test at the first failing case, since the variables read below
        // would then be meaningless.
        ASSERT_FALSE(run->failed()) << c.lines << ": " << run->error();
        EXPECT_EQ(run->integer("r"), c.colour) << c.lines;
        EXPECT_EQ(run->integer("w"), c.w) << c.lines;
        EXPECT_EQ(run->integer("h"), c.h) << c.lines;
    }
}

// A layer_edit with no operation still makes its missing destination, while a missing target with
// an operation makes nothing and raises no error.
TEST(LayerEditRun, NoOperationEndsQuietlyAndResetsTheTextStyle) {
    auto run = run_with_picture(
        "font_set slot=3\nlayer_edit \"a\", dest=\"made\"\nlayer_query \"made\", dest=r, exists\n"
        "layer_edit \"nothing\", negative=1\nlayer_query \"nothing\", dest=g, exists");
    ASSERT_FALSE(run->failed()) << run->error();
    EXPECT_EQ(run->integer("r"), 1) << "a missing destination is made even when nothing is done";
    EXPECT_EQ(run->integer("g"), 0);
    // The slot chosen by font_set slot=3 is back at 0 after the command.
    EXPECT_EQ(run->engine().text.current_slot, 0);
}

TEST(LayerEditRun, UnknownScalingFilterIsNamedOnTheTerminal) {
    // The capture spans the whole run, so the warning written while the script runs is caught.
    test::StderrCapture captured;
    auto run = run_with_picture("layer_edit \"a\", dest=\"out\", scale_bicubic=1, dest_width=3, dest_height=2\n"
                                "layer_query \"out\", dest=w, width");
    ASSERT_FALSE(run->failed()) << run->error();
    EXPECT_EQ(run->integer("w"), 3) << "the buffer is still made";
    // A bicubic scale without value asks for filter 0, which is only warned about on stderr; the
    // run goes on.
    EXPECT_NE(captured.text().find("scale_bicubic has no filter 0"), std::string::npos) << captured.text();
}

// Text is drawn with the fake fonts: each character an inked box 3 pixels wide and 4 high from
// the cell's third row, white by default.
TEST(LayerEditRun, DrawsTextInTheChosenSlotAndKeepsTheSlotWhenAnOperationFollows) {
    // font_set slot=0 reselects slot 0 before the edits, so the red colour can only come from
    // text_style=2 choosing slot 2.
    ScriptRun run(
        "global int r\n*SYSTEM_START\nlayer_create \"t\", file=\"\", order=1, width=24, height=12\n"
        "font_set slot=2, size=10, height=10, color=0xFF0000, color2=-1\nfont_set slot=0\n"
        "layer_edit \"t\", text_style=2, draw_text=1, text=\"ab\", x0=1, y0=1\n"
        "r = 1\nlayer_edit \"t\", text_style=2, draw_text=1, text=\"c\", x0=12, y0=1, dest=\"u\", copy=1\n"
        "end_engine\n",
        0);
    ASSERT_TRUE(run.compiled()) << run.compile_error();
    test::FakeFontLog log;
    // The fake fonts are installed after compiling and before any frame runs, so the text drawing
    // uses them.
    test::use_fake_fonts(run.engine(), {test::family("Fixed", true)}, log);
    run.run_frames(3);
    ASSERT_FALSE(run.failed()) << run.error();
    const LayerRecord& t = *layer_of(*find_layer(run.engine(), "W0/t", LayerKind::image));
    // The four bytes are read as one 32-bit value, the 0xAARRGGBB form the expectations use.
    const auto at = [&](int x, int y) {
        std::uint32_t v;
        std::memcpy(&v, t.pixels->row(y) + 4 * x, 4);
        return v;
    };
    // Text drawing writes transparent pixels, so the layer is flagged as having alpha.
    EXPECT_EQ(t.alpha_flag, 1);
    // Drawn at y0 = 1, the box starts in the cell's third row, row 3, and covers columns 1..3.
    EXPECT_EQ(at(1, 3), 0xFFFF0000u) << "slot 2's colour";
    // Size 10 gives a pitch of 5, so "b" starts at 1 + 5 = 6.
    EXPECT_EQ(at(6, 3), 0xFFFF0000u) << "the second character, half the size further (fixed pitch)";
    // Column 5 is in "a"'s cell but outside its box, so it keeps the red colour with alpha 0.
    EXPECT_EQ(at(5, 3), 0x00FF0000u) << "the cell's other pixels are overwritten transparent";
    EXPECT_EQ(at(12, 3), 0xFFFF0000u);
    EXPECT_EQ(at(0, 11), 0xFF000000u) << "outside the cells the canvas stays";
    // The second edit also holds a copy, which ends the command with slot 2 still chosen.
    EXPECT_EQ(run.engine().text.current_slot, 2) << "the copy ended the command, not the fall-through";
    const LayerRecord& u = *layer_of(*find_layer(run.engine(), "W0/u", LayerKind::image));
    // The copy uses the text's rectangle from x0 = 12 to the right edge 23: 12 columns.
    EXPECT_EQ(u.width, 12) << "the copy after the text, of the same rectangle: columns 12..23";
}

// draw_text with no text only stops the command; the run must not fail.
TEST(LayerEditRun, TextDrawingWithoutTextStopsTheCommand) {
    ScriptRun run("global int r\n*SYSTEM_START\nlayer_create \"t\", file=\"\", order=1\n"
                  "layer_edit \"t\", draw_text=1\nr = 1\nend_engine\n", 3);
    ASSERT_TRUE(run.compiled()) << run.compile_error();
    EXPECT_FALSE(run.failed()) << run.error();
}

}  // namespace
}  // namespace nv
