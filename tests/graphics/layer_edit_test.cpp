// The image-processing operations on layers of a CG tree: where results go, which buffers are
// reused, the alpha flag, and the pixels on small fixtures worked out by hand.
#include "graphics/layer_edit.h"

#include <algorithm>

#include "engine/error_texts.h"
#include "graphics/composition.h"
#include "tests/graphics/layer_test_support.h"

namespace nv {
namespace {

// A pixel unique to its place: red x, green y, blue 0x40, opaque.
std::uint32_t place(int x, int y) { return 0xFF000000u | static_cast<std::uint32_t>(x) << 16 | static_cast<std::uint32_t>(y) << 8 | 0x40u; }

class LayerEditTest : public test::LayerTreeTest {
protected:
    LayerEditTest() : test::LayerTreeTest(160, 120) {}

    LayerRecord& record(const std::string& path) { return *layer_of(*find_layer(engine(), path, LayerKind::image)); }
    TreeNode& node(const std::string& path) { return *find_layer(engine(), path, LayerKind::image); }

    // The layers of a command on W0/<target>, with W0/<dest> made when named.
    EditLayers layers(const std::string& target, const std::string& dest = "", const std::string& dest2 = "") {
        EditLayers l;
        const std::string* d = dest.empty() ? nullptr : &dest;
        const std::string* d2 = dest2.empty() ? nullptr : &dest2;
        EXPECT_EQ(find_edit_layers(engine(), target, d, d2, "layer_edit", l), 0);
        return l;
    }

    static std::vector<std::uint32_t> pixels_of(const LayerRecord& r) {
        std::vector<std::uint32_t> out;
        for (int y = 0; y < r.height; ++y)
            for (int x = 0; x < r.width; ++x) out.push_back(pixel(r, x, y));
        return out;
    }
};

TEST_F(LayerEditTest, FiltersCropWithoutDestinationAndFillADestinationWith) {
    image_layer("W0/a", 1, 0, 0, 10, 8, place);
    reset_change_rectangles(engine());
    ASSERT_EQ(filter_layer(engine(), layers("a"), AreaFilter::colour, ColourFilter::negative, 1, {2, 1, 5, 4}), 0);
    const LayerRecord& a = record("W0/a");
    EXPECT_EQ(a.width, 4);
    EXPECT_EQ(a.height, 4);
    EXPECT_EQ(pixel(a, 0, 0), 0xFF000000u | (255 - 2) << 16 | (255 - 1) << 8 | (255 - 0x40));
    EXPECT_EQ(layer_of(w0())->dirty_rect.x1, 9) << "the area the layer covered before is recomposed";

    // With a destination the target stays whole; the destination is made, gets the area and
    // the target's alpha flag.
    image_layer("W0/b", 1, 0, 0, 10, 8, place);
    record("W0/b").alpha_flag = 1;
    ASSERT_EQ(filter_layer(engine(), layers("b", "out"), AreaFilter::flip, ColourFilter::negative, 0, {2, 1, 5, 4}), 0);
    EXPECT_EQ(record("W0/b").width, 10);
    const LayerRecord& out = record("W0/out");
    EXPECT_EQ(node("W0/out").order_key, 1);
    EXPECT_EQ(out.width, 4);
    EXPECT_EQ(out.alpha_flag, 1);
    EXPECT_EQ(pixel(out, 0, 0), place(2, 4)) << "row y takes row y1 - (y - y0)";
    EXPECT_EQ(pixel(out, 3, 3), place(5, 1));

    // Threshold and the fills give a destination the whole target with only the area changed,
    // and change a target without destination in place.
    ASSERT_EQ(filter_layer(engine(), layers("b", "full"), AreaFilter::colour, ColourFilter::fill_opaque, 0x123456, {2, 1, 5, 4}), 0);
    const LayerRecord& full = record("W0/full");
    EXPECT_EQ(full.width, 10);
    EXPECT_EQ(pixel(full, 2, 1), 0xFF123456u);
    EXPECT_EQ(pixel(full, 6, 1), place(6, 1));
    ASSERT_EQ(filter_layer(engine(), layers("b"), AreaFilter::colour, ColourFilter::threshold, 256, {0, 0, 0, 0}), 0);
    EXPECT_EQ(record("W0/b").width, 10);
    EXPECT_EQ(pixel(record("W0/b"), 0, 0), 0xFF000000u);
    EXPECT_EQ(pixel(record("W0/b"), 1, 0), place(1, 0));
}

TEST_F(LayerEditTest, MirrorTakesTheOppositeSideOfTheWholeRow) {
    image_layer("W0/a", 1, 0, 0, 10, 2, place);
    ASSERT_EQ(filter_layer(engine(), layers("a"), AreaFilter::mirror, ColourFilter::negative, 0, {1, 0, 3, 1}), 0);
    // Columns 1..3 of the result take columns 8, 7, 6 of the source.
    EXPECT_EQ(pixels_of(record("W0/a")), (std::vector<std::uint32_t>{place(8, 0), place(7, 0), place(6, 0), place(8, 1),
                                                                      place(7, 1), place(6, 1)}));
}

TEST_F(LayerEditTest, AlphaFlagAfterTheAlphaFills) {
    struct Case {
        ColourFilter filter;
        std::int64_t value;
        ImageArea area;
        std::uint8_t alpha_flag;
    };
    const ImageArea whole{0, 0, 5, 3};
    const Case cases[] = {
        {ColourFilter::fill_argb, 0xFF000000, whole, 0},
        {ColourFilter::fill_argb, 0x80000000, whole, 1},
        {ColourFilter::fill_argb, 0xFEFFFFFF, whole, 1},
        {ColourFilter::fill_argb, 0xFF000000, {0, 0, 5, 2}, 1},  // not the whole image
        {ColourFilter::set_alpha, 0xFF, whole, 0},
        {ColourFilter::set_alpha, 0x1FF, whole, 0},  // the low byte
        {ColourFilter::set_alpha, 0x80, whole, 1},
        {ColourFilter::set_alpha, 0xFF, {1, 0, 5, 3}, 1},
    };
    for (const Case& c : cases) {
        image_layer("W0/a", 1, 0, 0, 6, 4, place);
        record("W0/a").alpha_flag = static_cast<std::uint8_t>(1 - c.alpha_flag);
        ASSERT_EQ(filter_layer(engine(), layers("a"), AreaFilter::colour, c.filter, c.value, c.area), 0);
        EXPECT_EQ(record("W0/a").alpha_flag, c.alpha_flag) << static_cast<int>(c.filter) << " " << std::hex << c.value;
        EXPECT_EQ(record("W0/a").width, 6) << "the fills work in place";
        delete_layer(engine(), node("W0/a"));
    }
}

TEST_F(LayerEditTest, TrimmingKeepsOrCutsEachEdge) {
    // Opaque pixels in columns 3..6 and rows 2..7 of a 10 x 10 transparent layer.
    const auto fill = [](int x, int y) { return x >= 3 && x <= 6 && y >= 2 && y <= 7 ? place(x, y) : 0x00808080u; };
    struct Case {
        int edges;
        int x0, y0, width, height;
    };
    const Case cases[] = {{0, 0, 0, 10, 10}, {15, 3, 2, 4, 6}, {8 | 2, 3, 2, 7, 8}, {4 | 1, 0, 0, 7, 8}};
    for (const Case& c : cases) {
        image_layer("W0/a", 1, 0, 0, 10, 10, fill);
        record("W0/a").alpha_flag = 1;
        ASSERT_EQ(trim_layer(engine(), layers("a", "t"), c.edges), 0);
        const LayerRecord& t = record("W0/t");
        EXPECT_EQ(t.width, c.width) << c.edges;
        EXPECT_EQ(t.height, c.height) << c.edges;
        EXPECT_EQ(pixel(t, 0, 0), fill(c.x0, c.y0)) << c.edges;
        EXPECT_EQ(t.alpha_flag, 1);
        delete_layer(engine(), node("W0/t"));
    }
    // An image without any visible pixel is kept whole; a destination of the kept size keeps
    // its buffer.
    image_layer("W0/clear", 1, 0, 0, 5, 4, [](int, int) { return 0x00808080u; });
    image_layer("W0/same", 1, 0, 0, 5, 4, place);
    const CgBuffer* kept = record("W0/same").pixels.get();
    ASSERT_EQ(trim_layer(engine(), layers("clear", "same"), 15), 0);
    EXPECT_EQ(record("W0/same").pixels.get(), kept);
    EXPECT_EQ(pixel(record("W0/same"), 4, 3), 0x00808080u);
}

TEST_F(LayerEditTest, CanvasMargins) {
    image_layer("W0/a", 1, 0, 0, 100, 100, place);
    ASSERT_EQ(add_canvas_margins(engine(), layers("a"), -10, -10, -10, -10), 0);
    const LayerRecord& a = record("W0/a");
    EXPECT_EQ(a.width, 80);
    EXPECT_EQ(a.height, 80);
    EXPECT_EQ(pixel(a, 0, 0), place(10, 10));
    EXPECT_EQ(pixel(a, 79, 79), place(89, 89));
    EXPECT_EQ(a.alpha_flag, 0) << "no margin added: the target's flag";

    image_layer("W0/b", 1, 0, 0, 4, 3, place);
    ASSERT_EQ(add_canvas_margins(engine(), layers("b", "c"), 2, 0, -1, 1), 0);
    const LayerRecord& c = record("W0/c");
    EXPECT_EQ(c.width, 5);
    EXPECT_EQ(c.height, 4);
    EXPECT_EQ(pixel(c, 0, 0), transparent_pixel);
    EXPECT_EQ(pixel(c, 2, 0), place(0, 0));
    EXPECT_EQ(pixel(c, 4, 2), place(2, 2));
    EXPECT_EQ(pixel(c, 4, 3), transparent_pixel);
    EXPECT_EQ(c.alpha_flag, 1);
    EXPECT_EQ(record("W0/b").width, 4);

    test::StderrCapture captured;
    EXPECT_EQ(add_canvas_margins(engine(), layers("b"), -2, 0, -2, 0), -1);
    EXPECT_NE(captured.text().find("message box"), std::string::npos);
    EXPECT_EQ(record("W0/b").width, 4);
}

TEST_F(LayerEditTest, RotationByWholeTurnsAndItsBuffers) {
    for (RotationSampling sampling : {RotationSampling::nearest, RotationSampling::bilinear}) {
        image_layer("W0/a", 1, 0, 0, 7, 4, place);
        const std::vector<std::uint32_t> before = pixels_of(record("W0/a"));
        for (std::int64_t angle : {360, 0, -720}) {
            record("W0/a").alpha_flag = 0;
            ASSERT_EQ(rotate_layer(engine(), layers("a"), angle, sampling), 0);
            EXPECT_EQ(pixels_of(record("W0/a")), before) << angle;
            EXPECT_EQ(record("W0/a").alpha_flag, 0) << angle;
        }
        // Half a turn is an exact point reflection for odd and even sizes alike.
        ASSERT_EQ(rotate_layer(engine(), layers("a"), 180, sampling), 0);
        EXPECT_EQ(pixel(record("W0/a"), 0, 0), place(6, 3));
        EXPECT_EQ(pixel(record("W0/a"), 6, 1), place(0, 2));
        EXPECT_EQ(record("W0/a").alpha_flag, 0);
        delete_layer(engine(), node("W0/a"));
    }
    // A quarter turn clockwise of a square: the left column becomes the top row.
    image_layer("W0/s", 1, 0, 0, 4, 4, place);
    ASSERT_EQ(rotate_layer(engine(), layers("s", "r"), 90, RotationSampling::nearest), 0);
    const LayerRecord& r = record("W0/r");
    for (int x = 0; x < 4; ++x) EXPECT_EQ(pixel(r, x, 0), place(0, 3 - x)) << x;
    EXPECT_EQ(r.alpha_flag, 1);
    // A destination of as many pixels keeps its buffer and its own size.
    image_layer("W0/long", 1, 0, 0, 8, 2, [](int, int) { return 0u; });
    const CgBuffer* kept = record("W0/long").pixels.get();
    ASSERT_EQ(rotate_layer(engine(), layers("s", "long"), 0, RotationSampling::nearest), 0);
    EXPECT_EQ(record("W0/long").pixels.get(), kept);
    EXPECT_EQ(record("W0/long").width, 8);
    EXPECT_EQ(pixel(record("W0/long"), 4, 0), place(0, 1)) << "the same pixels read 8 to a row";
    // Corners of an eighth of a turn come from outside: transparent.
    image_layer("W0/e", 1, 0, 0, 8, 8, place);
    for (RotationSampling sampling : {RotationSampling::nearest, RotationSampling::bilinear}) {
        ASSERT_EQ(rotate_layer(engine(), layers("e", "d"), 45, sampling), 0);
        EXPECT_EQ(pixel(record("W0/d"), 0, 0), transparent_pixel);
        EXPECT_EQ(pixel(record("W0/d"), 7, 7), transparent_pixel);
    }
}

TEST_F(LayerEditTest, ScalingReusesBuffersByTheRules) {
    image_layer("W0/a", 1, 0, 0, 8, 8, place);
    record("W0/a").alpha_flag = 1;
    const ScaleSource source{{0, 7}, {0, 7}, {0, 700}, {0, 700}};
    // Exactly the new size: kept, with its own alpha flag.
    image_layer("W0/exact", 1, 0, 0, 4, 2, [](int, int) { return 0u; });
    const CgBuffer* exact = record("W0/exact").pixels.get();
    ASSERT_EQ(scale_layer(engine(), layers("a", "exact"), ScaleFilter::nearest, true, source, 4, 2), 0);
    EXPECT_EQ(record("W0/exact").pixels.get(), exact);
    EXPECT_EQ(record("W0/exact").alpha_flag, 0);
    EXPECT_EQ(pixel(record("W0/exact"), 1, 1), place(2, 4));
    // Larger with keep_buffer: kept, and it takes the new size.
    image_layer("W0/big", 1, 0, 0, 20, 20, [](int, int) { return 0u; });
    record("W0/big").keep_buffer = 1;
    const CgBuffer* big = record("W0/big").pixels.get();
    ASSERT_EQ(scale_layer(engine(), layers("a", "big"), ScaleFilter::nearest, true, source, 4, 2), 0);
    EXPECT_EQ(record("W0/big").pixels.get(), big);
    EXPECT_EQ(record("W0/big").width, 4);
    EXPECT_EQ(record("W0/big").height, 2);
    EXPECT_EQ(pixel(record("W0/big"), 3, 1), place(6, 4));
    // Larger without keep_buffer, or keep_buffer but not larger both ways: a new buffer and
    // the target's alpha flag.
    image_layer("W0/wide", 1, 0, 0, 20, 2, [](int, int) { return 0u; });
    record("W0/wide").keep_buffer = 1;
    const CgBuffer* wide = record("W0/wide").pixels.get();
    ASSERT_EQ(scale_layer(engine(), layers("a", "wide"), ScaleFilter::nearest, true, source, 4, 2), 0);
    EXPECT_NE(record("W0/wide").pixels.get(), wide);
    EXPECT_EQ(record("W0/wide").width, 4);
    EXPECT_EQ(record("W0/wide").alpha_flag, 1);
    // Without destination the target is replaced.
    ASSERT_EQ(scale_layer(engine(), layers("a"), ScaleFilter::nearest, true, source, 16, 3), 0);
    EXPECT_EQ(record("W0/a").width, 16);
    EXPECT_EQ(record("W0/a").height, 3);
    EXPECT_EQ(pixel(record("W0/a"), 15, 2), place(7, 5));
}

TEST_F(LayerEditTest, DrawingOperationsWorkOnTheOverlap) {
    // The receiving layer: opaque grey 100; the target 3 x 2 placed at (-1, 1).
    const auto grey = [](int, int) { return 0xFF646464u; };
    image_layer("W0/t", 1, 0, 0, 3, 2, [](int x, int) { return x == 1 ? 0xFF646464u : 0x80C80000u; });
    image_layer("W0/r", 1, 0, 0, 4, 3, grey);
    record("W0/r").alpha_flag = 0;
    ASSERT_EQ(draw_onto_layer(engine(), DrawOperation::difference, node("W0/t"), node("W0/r"), nullptr, -1, 1, 0), 0);
    // Target columns 1 and 2 land on columns 0 and 1 of rows 1 and 2: column 1 equals the grey.
    EXPECT_EQ(pixel(record("W0/r"), 0, 1), 0u);
    EXPECT_EQ(pixel(record("W0/r"), 1, 1), 0x80C80000u);
    EXPECT_EQ(pixel(record("W0/r"), 2, 1), 0xFF646464u);
    EXPECT_EQ(pixel(record("W0/r"), 0, 0), 0xFF646464u);
    EXPECT_EQ(record("W0/r").alpha_flag, 1);

    image_layer("W0/r2", 1, 0, 0, 4, 3, grey);
    ASSERT_EQ(draw_onto_layer(engine(), DrawOperation::common, node("W0/t"), node("W0/r2"), nullptr, -1, 1, 0), 0);
    EXPECT_EQ(pixel(record("W0/r2"), 0, 1), 0xFF646464u);
    EXPECT_EQ(pixel(record("W0/r2"), 1, 1), 0u);

    // Draw over: draw-with-alpha onto alpha. Alpha 0x80 onto 0xFF: the union stays 0xFF and the
    // colour moves by Q[255][128] = 128: red 100 + (100 * 128 >> 8) = 150, green and blue 50.
    image_layer("W0/r3", 1, 0, 0, 4, 3, grey);
    ASSERT_EQ(draw_onto_layer(engine(), DrawOperation::over, node("W0/t"), node("W0/r3"), nullptr, 0, 0, 0), 0);
    EXPECT_EQ(pixel(record("W0/r3"), 0, 0), 0xFF963232u);
    record("W0/t").opacity = 0;
    image_layer("W0/r4", 1, 0, 0, 4, 3, grey);
    ASSERT_EQ(draw_onto_layer(engine(), DrawOperation::over, node("W0/t"), node("W0/r4"), nullptr, 0, 0, 0), 0);
    EXPECT_EQ(pixel(record("W0/r4"), 0, 0), 0xFF646464u);
    EXPECT_EQ(record("W0/r4").alpha_flag, 0) << "opacity 0 draws nothing";
}

TEST_F(LayerEditTest, MaskedDrawReadsTheMaskAtTheTargetsPixels) {
    image_layer("W0/t", 1, 0, 0, 2, 1, [](int, int) { return 0xFFC8C8C8u; });
    record("W0/t").mask_softness = 256;  // a hard edge: the mask decides each pixel alone
    image_layer("W0/m", 1, 0, 0, 2, 1, [](int x, int) { return x == 0 ? 0xFF000010u : 0xFF0000F0u; });
    image_layer("W0/r", 1, 0, 0, 3, 1, [](int, int) { return 0xFF000000u; });
    // Progress 100 + 1: the edge at 256 - 101 = 155, so mask 0xF0 draws and 0x10 does not.
    ASSERT_EQ(draw_onto_layer(engine(), DrawOperation::masked, node("W0/t"), node("W0/r"), &node("W0/m"), 1, 0, 100), 0);
    EXPECT_EQ(pixel(record("W0/r"), 1, 0), 0xFF000000u);
    EXPECT_EQ(pixel(record("W0/r"), 2, 0), 0xFFC8C8C8u);
}

TEST_F(LayerEditTest, CopyWithDisplayAttributes) {
    image_layer("W0/a", 1, 5, 6, 4, 4, place);
    LayerRecord& a = record("W0/a");
    a.opacity = 77;
    a.visible = 0;
    a.blend_mode = 3;
    a.mask_name = "m";
    a.mask_progress = 12;
    a.mask_softness = 34;
    a.d3d_text = "t";
    a.alpha_flag = 1;
    ASSERT_EQ(filter_layer(engine(), layers("a", "b"), AreaFilter::copy_display, ColourFilter::negative, 0, {1, 1, 2, 3}), 0);
    const LayerRecord& b = record("W0/b");
    EXPECT_EQ(b.width, 2);
    EXPECT_EQ(b.height, 3);
    EXPECT_EQ(pixel(b, 0, 0), place(1, 1));
    EXPECT_EQ(b.x, 5);
    EXPECT_EQ(b.y, 6);
    EXPECT_EQ(b.opacity, 77);
    EXPECT_EQ(b.visible, 0);
    EXPECT_EQ(b.blend_mode, 3);
    EXPECT_EQ(b.mask_name, "m");
    EXPECT_EQ(b.mask_progress, 12);
    EXPECT_EQ(b.mask_softness, 34);
    EXPECT_EQ(b.d3d_text, "t");
    EXPECT_EQ(b.alpha_flag, 1);
    // A plain copy moves nothing.
    ASSERT_EQ(filter_layer(engine(), layers("a", "c"), AreaFilter::copy, ColourFilter::negative, 0, {0, 0, 3, 3}), 0);
    EXPECT_EQ(record("W0/c").x, 0);
    EXPECT_EQ(record("W0/c").opacity, 256);
}

TEST_F(LayerEditTest, AFolderTargetIsComposedFirstAndAFolderDestinationIsRefused) {
    TreeNode* f = create_folder_layer(engine(), "W0/f", 6, 4, 1);
    ASSERT_NE(f, nullptr);
    image_layer("W0/f/child", 1, 1, 1, 2, 2, [](int, int) { return 0xFF0000FFu; });
    EditLayers l;
    const std::string dest = "copy";
    ASSERT_EQ(find_edit_layers(engine(), "f/", &dest, nullptr, "layer_edit", l), 0);
    ASSERT_EQ(filter_layer(engine(), l, AreaFilter::copy, ColourFilter::negative, 0, {0, 0, 5, 3}), 0);
    EXPECT_EQ(pixel(record("W0/copy"), 1, 1), 0xFF0000FFu);
    EXPECT_EQ(pixel(record("W0/copy"), 0, 0), 0u);

    const std::string folder_dest = "f/";
    EXPECT_EQ(find_edit_layers(engine(), "f/", &folder_dest, nullptr, "layer_edit", l), -1);
    EXPECT_EQ(engine().errors.last_number, 101291u);
    // A missing target leaves nothing to do, and no error.
    engine().errors = {};
    engine().errors.shown = true;
    engine().quit_request = false;
    EXPECT_EQ(find_edit_layers(engine(), "nothing", &dest, nullptr, "layer_edit", l), 0);
    EXPECT_EQ(l.target, nullptr);
}

}  // namespace
}  // namespace nv
