// The layer command, layer deletion and layer_query run as whole scripts.
#include <gtest/gtest.h>

#include "graphics/layer_tree.h"
#include "support/picture_files.h"
#include "support/script_run.h"

namespace nv {
namespace {

using test::ScriptRun;

// Creates the image layer "a" (one transparent pixel) and runs `lines` after it.
std::string with_layer(const std::string& lines) {
    // Declares the int r and the str t, creates the image layer "a" with file="" and order=1, then
    // runs `lines` and stops the engine.
    return "global int r\nglobal str t\n*SYSTEM_START\nlayer_create \"a\", file=\"\", order=1\n" + lines +
           "\nend_engine\n";
}

// Uses EXPECT rather than ASSERT, so a failed run still returns whatever r holds and the remaining
// cases keep running.
std::int64_t query(const std::string& lines, const std::string& selector) {
    ScriptRun run(with_layer(lines + "\nlayer_query \"a\", dest=r, " + selector));
    EXPECT_TRUE(run.compiled()) << run.compile_error();
    EXPECT_FALSE(run.failed()) << run.error();
    return run.integer("r");
}

TEST(LayerCommandRun, AssignmentRules) {
    struct Case {
        const char* lines;
        const char* selector;
        std::int64_t expected;
    };
    // The expected results show these rules. A plain `=` keeps any value. `+=` and `*=` on opacity
    // stop at 256 but let a negative add through. `-=` on opacity and mask_progress stops at 0. On
    // order, `*=0` and `-=10` stop at 1 while `order=-5` stands. `/=0` leaves the value unchanged,
    // and x/=-2 truncates toward zero (7 / -2 = -3). 4294967301 is 2^32 + 5, and 2147483648 wraps
    // to -2^31. visible keeps 258 mod 256 = 2 and mask_softness keeps 65537 mod 65536 = 1.
    const Case cases[] = {
        {"layer_create \"a\", opacity=300", "opacity", 300},  // setting is never clamped
        {"layer_create \"a\", opacity=200\nlayer_create \"a\", opacity+=100", "opacity", 256},
        {"layer_create \"a\", opacity=200\nlayer_create \"a\", opacity-=300", "opacity", 0},
        {"layer_create \"a\", opacity=100\nlayer_create \"a\", opacity*=3", "opacity", 256},
        {"layer_create \"a\", opacity=100\nlayer_create \"a\", opacity/=0", "opacity", 100},
        {"layer_create \"a\", opacity=100\nlayer_create \"a\", opacity+=-300", "opacity", -200},  // add caps above only
        {"layer_create \"a\", mask_progress=10\nlayer_create \"a\", mask_progress-=20", "mask_progress", 0},
        {"layer_create \"a\", order=5\nlayer_create \"a\", order*=0", "order", 1},
        {"layer_create \"a\", order=5\nlayer_create \"a\", order-=10", "order", 1},
        {"layer_create \"a\", order=5\nlayer_create \"a\", order/=0", "order", 5},
        {"layer_create \"a\", order=-5", "order", -5},
        {"layer_create \"a\", x=10\nlayer_create \"a\", x+=5", "x", 15},
        {"layer_create \"a\", x=7\nlayer_create \"a\", x/=-2", "x", -3},
        {"layer_create \"a\", x=4294967301", "x", 5},  // truncated to 32 bits
        {"layer_create \"a\", y=2147483648", "y", -2147483648LL},
        {"layer_create \"a\", visible=258", "visible", 2},
        {"layer_create \"a\", mask_softness=65537", "mask_softness", 1},
        {"layer_create \"a\", blend_mode=3", "blend_mode", 3},
    };
    // Each case runs a fresh script, so values set in one case cannot carry into the next.
    for (const Case& c : cases) EXPECT_EQ(query(c.lines, c.selector), c.expected) << c.lines;
}

// The script waits one frame so that the creation's marks are gone, then repeats or changes an
// attribute and ends in the same frame, before the end-of-frame reset.
TEST(LayerCommandRun, OnlyRealChangesMarkTheLayer) {
    struct Case {
        const char* command;
        bool marks;
    };
    const Case cases[] = {
        {"layer_create \"a\", x=10, y=20, opacity=100, visible=1", false},
        {"layer_create \"a\", x+=0, opacity*=1", false},
        {"layer_create \"a\", x=11", true},
        {"layer_create \"a\", opacity=99", true},
        {"layer_create \"a\", order=1", true},  // re-ordering always counts
    };
    for (const Case& c : cases) {
        // The layer is created with x=10, y=20 and opacity=100. The first two cases therefore
        // restate existing values, and x+=0 with opacity*=1 computes the same values, so none of
        // them may set a mark.
        ScriptRun run("*SYSTEM_START\nlayer_create \"a\", file=\"\", order=1, x=10, y=20, opacity=100\n"
                      "wait frames=1\n" + std::string(c.command) + "\nend_engine\n");
        ASSERT_TRUE(run.compiled()) << run.compile_error();
        ASSERT_FALSE(run.failed()) << run.error();
        // The mark is read from the record of the W0 folder, and a nonzero mark_count counts as
        // marked.
        const LayerRecord* w0 = layer_of(*find_layer(run.engine(), "W0", LayerKind::folder));
        ASSERT_NE(w0, nullptr);
        EXPECT_EQ(w0->mark_count != 0, c.marks) << c.command;
    }
}

TEST(LayerCommandRun, ErrorsAndQuietCases) {
    struct Case {
        const char* lines;
        std::uint32_t error;  // 0: runs to the end
    };
    // A missing "b" with only an attribute fails, unless error_checks switch1=0 silences it, in
    // which case "b" is not created. Creating "b" with file="" but no order fails, where
    // with_layer's creation with order=1 succeeds. A folder given a file fails. A folder given
    // only a width is not created and raises no error. A missing layer_delete target is quiet, and
    // color_at with px but no py fails.
    const Case cases[] = {
        {"layer_create \"b\", x=1", 101230},
        {"error_checks switch1=0\nlayer_create \"b\", x=1\nlayer_query \"b\", dest=r, exists", 0},
        {"layer_create \"b\", file=\"\"", 100240},
        {"layer_create \"b\", share=\"nothing\", order=1", 101250},
        {"layer_create \"b\", share=\"\", order=1", 101250},
        {"layer_create \"f/\", file=\"\", order=1", 101280},
        {"layer_create \"f/\", width=8, order=1\nlayer_query \"f/\", dest=r, exists", 0},
        {"layer_create \"a\", width=5", 100243},
        {"layer_create \"a\", width=5, height=5", 100244},
        {"layer_delete \"nothing\"\nlayer_query \"nothing\", dest=r, exists", 0},
        {"layer_query \"a\", dest=r, color_at, px=0", 101295},
    };
    for (const Case& c : cases) {
        ScriptRun run(with_layer(c.lines));
        ASSERT_TRUE(run.compiled()) << run.compile_error();
        EXPECT_EQ(run.failed(), c.error != 0) << c.lines << ": " << run.error();
        if (c.error != 0) {
            EXPECT_EQ(run.error_number(), c.error) << c.lines;
        } else {
            // In the quiet cases the exists query, or the absence of any query, must leave r at 0.
            EXPECT_EQ(run.integer("r"), 0) << c.lines;
        }
        // A failed share never leaves a node without a record behind.
        EXPECT_EQ(find_layer(run.engine(), "W0/b", LayerKind::image), nullptr) << c.lines;
    }
}

TEST(LayerCommandRun, SharedRecordsMoveTogetherAndOutliveOneNode) {
    // "b" shares the record of "a", so moving "a" to x=30 shows up when "b" is queried.
    ScriptRun run(with_layer("layer_create \"b\", share=\"a\", order=2\nlayer_create \"a\", x=30\n"
                             "layer_query \"b\", dest=r, x\nlayer_delete \"a\""));
    ASSERT_FALSE(run.failed()) << run.error();
    EXPECT_EQ(run.integer("r"), 30);
    const TreeNode* b = find_layer(run.engine(), "W0/b", LayerKind::image);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(layer_of(*b), nullptr);
    // Deleting node "a" drops one reference to the shared record, leaving "b" as the only holder.
    EXPECT_EQ(layer_of(*b)->ref_count, 1);
    EXPECT_EQ(find_layer(run.engine(), "W0/a", LayerKind::image), nullptr);
}

TEST(LayerCommandRun, FolderSizesAndDeletion) {
    const std::vector<std::uint8_t> red = test::solid_jpeg(2, 2, 255, 0, 0);
    // The folder f/ is resized from 8 x 8 to 16 x 12 after its red child is added. The colour at
    // (1, 1) is read straight after the resize, with no frame wait. g/ shows that setting height=0
    // leaves a record with no pixels.
    ScriptRun run(
        "global int before, after, width, height, composed\n*SYSTEM_START\n"
        "layer_create \"f/\", width=8, height=8, order=1\nlayer_create \"f/a\", file=\"red.jpg\", order=1\n"
        "layer_create \"f/\", width=16, height=12\n"
        "layer_query \"f/\", dest=width, width\nlayer_query \"f/\", dest=height, height\n"
        "layer_query \"f/\", dest=composed, color_at, px=1, py=1\n"
        "layer_create \"g/\", width=8, height=8, order=1\nlayer_create \"g/\", height=0\n"
        "layer_query \"f/\", dest=before, exists\nlayer_delete \"f/\"\nlayer_query \"f/\", dest=after, exists\n"
        "end_engine\n",
        5, {}, {}, {{"red.jpg", std::string(red.begin(), red.end())}});
    ASSERT_FALSE(run.failed()) << run.error();
    EXPECT_GE(run.integer("composed"), 0xF00000) << "a resized folder is composed at once";
    EXPECT_EQ(run.integer("width"), 16);
    EXPECT_EQ(run.integer("height"), 12);
    EXPECT_EQ(run.integer("before"), 1);
    EXPECT_EQ(run.integer("after"), 0);
    const LayerRecord* g = layer_of(*find_layer(run.engine(), "W0/g", LayerKind::folder));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->height, 0);
    EXPECT_FALSE(g->has_pixels()) << "no buffer disagrees with the size the record states";
}

TEST(LayerCommandRun, CanvasGrowsWithOpaqueBlackAndKeepsTheImage) {
    const std::vector<std::uint8_t> red = test::solid_jpeg(2, 2, 255, 0, 0);
    // The 2 x 2 red picture is given width=4 and height=3, which enlarges the canvas while the old
    // pixels stay at their place.
    ScriptRun run(
        "global int w, h, old, added, alpha\n*SYSTEM_START\n"
        "layer_create \"a\", file=\"red.jpg\", order=1, width=4, height=3\n"
        "layer_query \"a\", dest=w, width\nlayer_query \"a\", dest=h, height\n"
        "layer_query \"a\", dest=old, color_at, px=1, py=1\nlayer_query \"a\", dest=added, color_at, px=3, py=2\n"
        "layer_query \"a\", dest=alpha, alpha_at_window=0, px=3, py=2\nend_engine\n",
        5, {}, {}, {{"red.jpg", std::string(red.begin(), red.end())}});
    ASSERT_FALSE(run.failed()) << run.error();
    EXPECT_EQ(run.integer("w"), 4);
    EXPECT_EQ(run.integer("h"), 3);
    EXPECT_GE(run.integer("old"), 0xF00000);
    // The added pixel (3, 2) reads colour 0 with alpha 255, so the new area is opaque black.
    EXPECT_EQ(run.integer("added"), 0);
    EXPECT_EQ(run.integer("alpha"), 255);
}

// A 3 x 2 picture at (5, 6) inside the folder f/ at (10, 20): every selector that reads pixels.
TEST(LayerCommandRun, PixelSelectors) {
    // Pixel (0,0) is 0x112233 with alpha 0xFF and (1,0) is 0x445566 with alpha 0x80. (0,1) is
    // 0x010203 with alpha 0x10, and the other three pixels are fully transparent.
    const std::vector<std::uint8_t> rgba = {
        0x11, 0x22, 0x33, 0xFF, 0x44, 0x55, 0x66, 0x80, 0, 0, 0, 0,
        0x01, 0x02, 0x03, 0x10, 0, 0, 0, 0, 0, 0, 0, 0,
    };
    const std::vector<std::uint8_t> png = test::encode_rgba_png(3, 2, rgba);
    const std::string setup =
        "global int r\nglobal str t = \"x\"\n*SYSTEM_START\n"
        "layer_create \"f/\", width=32, height=32, order=1, x=10, y=20\n"
        "layer_create \"f/p\", file=\"p.png\", order=1, x=5, y=6\n"
        "layer_create \"e\", file=\"\", order=2\n";
    struct Case {
        const char* query;
        std::int64_t expected;
    };
    // In window coordinates the picture starts at (10 + 5, 20 + 6) = (15, 26). So window (16, 26)
    // is pixel (1, 0) and (15, 27) is pixel (0, 1). pixel_at_window packs alpha into the top byte,
    // giving 0x80445566 and 0x10010203.
    const Case cases[] = {
        {"\"f/p\", dest=r, color_at, px=0, py=0", 0x112233},
        {"\"f/p\", dest=r, color_at, px=2, py=0", 0x808080},  // transparent pixels are cleaned
        {"\"f/p\", dest=r, color_at, px=3, py=0", -1},
        {"\"f/p\", dest=r, color_at, px=0, py=-1", -1},
        {"\"f/p\", dest=r, color_at_window=0, px=15, py=26", 0x112233},
        {"\"f/p\", dest=r, color_at_window=-4, px=16, py=26", 0x445566},  // window number clamped to 0..3
        {"\"f/p\", dest=r, alpha_at_window=0, px=15, py=27", 0x10},
        {"\"f/p\", dest=r, pixel_at_window=0, px=16, py=26", static_cast<std::int32_t>(0x80445566u)},
        {"\"f/p\", dest=r, pixel_at_window=0, px=15, py=27", 0x10010203},
        {"\"f/p\", dest=r, color_at_window=0, px=14, py=26", -1},   // left of the layer
        {"\"f/p\", dest=r, color_at_window=0, px=64, py=26", -1},   // outside the screen
        {"\"f/p\", dest=r, color_at_window=0, px=-1, py=26", -1},
        {"\"f/p\", dest=r, box_edge=1", 0},
        {"\"f/p\", dest=r, box_edge=2", 1},
        {"\"f/p\", dest=r, box_edge=3", 0},
        {"\"f/p\", dest=r, box_edge=4", 1},
        {"\"f/p\", dest=r, box_edge=5", 0},
        {"\"e\", dest=r, box_edge=1", -1},  // no pixel with alpha
        {"\"f/p\", dest=r, width", 3},
        {"\"f/p\", dest=r, exists, width", 1},  // the first selector present decides
        {"\"nothing\", dest=r, exists", 0},
    };
    for (const Case& c : cases) {
        // r is set to 77 before the query, so every expected value, -1 and 0 included, proves that
        // the query wrote r.
        ScriptRun run(setup + "r = 77\nlayer_query " + c.query + "\nend_engine\n", 5, {}, {},
                      {{"p.png", std::string(png.begin(), png.end())}});
        ASSERT_TRUE(run.compiled()) << run.compile_error();
        ASSERT_FALSE(run.failed()) << c.query << ": " << run.error();
        EXPECT_EQ(run.integer("r"), c.expected) << c.query;
    }

    // mask_name hands back the stored name. For a missing layer the query empties the text
    // destination even though it was preset to "x".
    ScriptRun text("global str name, missing = \"x\"\n*SYSTEM_START\n"
                   "layer_create \"p\", file=\"\", order=1, mask_name=\"W0/m\"\nlayer_query \"p\", dest=name, mask_name\n"
                   "layer_query \"nothing\", dest=missing, mask_name\nend_engine\n");
    ASSERT_FALSE(text.failed()) << text.error();
    EXPECT_EQ(text.text("name"), "W0/m");
    EXPECT_EQ(text.text("missing"), "") << "a missing layer clears a text destination";
}

TEST(LayerCommandRun, MaskImageBlueBecomesAlphaAndSizesMustAgree) {
    const auto text = [](const std::vector<std::uint8_t>& b) { return std::string(b.begin(), b.end()); };
    // The blue channel 100 of the 2 x 2 picture "m" becomes the alpha of "a", read within JPEG
    // tolerance. The 4 x 4 "big" then does not match the 2 x 2 "a", so `after = 1` never runs.
    ScriptRun run(
        "global int alpha, after\n*SYSTEM_START\n"
        "layer_create \"a\", file=\"red.jpg\", order=1\nlayer_create \"m\", file=\"blue.jpg\", order=2\n"
        "layer_create \"big\", file=\"big.jpg\", order=3\nlayer_create \"a\", mask_image=\"m\"\n"
        "layer_query \"a\", dest=alpha, alpha_at_window=0, px=1, py=1\n"
        "layer_create \"a\", mask_image=\"big\"\nafter = 1\nend_engine\n",
        5, {}, {},
        {{"red.jpg", text(test::solid_jpeg(2, 2, 255, 0, 0))},
         {"blue.jpg", text(test::solid_jpeg(2, 2, 0, 0, 100))},
         {"big.jpg", text(test::solid_jpeg(4, 4, 0, 0, 0))}});
    ASSERT_TRUE(run.compiled()) << run.compile_error();
    EXPECT_NEAR(run.integer("alpha"), 100, 3);
    EXPECT_EQ(run.integer("after"), 0) << "a mask of another size stops the engine";
    // A mismatched mask stops the engine by setting quit_request, and the test relies on that
    // rather than on an error number.
    EXPECT_TRUE(run.engine().quit_request);
}

TEST(LayerCommandRun, CurrentCgFolderIsSystemVariable93) {
    // cg_folder starts as "W0". After it is set to "W0/sub", the relative name "a" is created as
    // W0/sub/a.
    ScriptRun run(
        "global str before, after\n*SYSTEM_START\nbefore = cg_folder\n"
        "layer_create \"sub/\", width=8, height=8, order=1\ncg_folder = \"W0/sub\"\n"
        "layer_create \"a\", file=\"\", order=1\nafter = cg_folder\nend_engine\n");
    ASSERT_TRUE(run.compiled()) << run.compile_error();
    ASSERT_FALSE(run.failed()) << run.error();
    EXPECT_EQ(run.text("before"), "W0");
    EXPECT_EQ(run.text("after"), "W0/sub");
    EXPECT_NE(find_layer(run.engine(), "W0/sub/a", LayerKind::image), nullptr);
}

}  // namespace
}  // namespace nv
