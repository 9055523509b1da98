// Whole frames composed from small scenes, presented and captured by the headless host, and
// compared byte for byte with the PNGs in tests/graphics/golden. A few pixels of each scene are
// also worked out by hand here, so a golden image cannot silently hold a wrong result.
//
// NERIVO_UPDATE_GOLDEN=1 in the environment writes the captured frames as the new golden images.
#include <array>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "graphics/image_loader.h"
#include "graphics/layer_edit.h"
#include "host/font_rasteriser.h"
#include "host/headless/png_writer.h"
#include "tests/graphics/layer_test_support.h"
#include "text/font_list.h"
#include "text/layer_text.h"

namespace nv::test {
namespace {

constexpr std::uint32_t grey(int v, int a = 255) {
    return static_cast<std::uint32_t>(a) << 24 | static_cast<std::uint32_t>(v) * 0x010101u;
}

std::uint32_t gradient(int x, int y) {
    return 0xFF000000u | static_cast<std::uint32_t>(x * 4) << 16 | static_cast<std::uint32_t>(y * 5) << 8 | 0x40u;
}

host::HeadlessOptions capture_options() {
    host::HeadlessOptions options;
    for (std::uint64_t f = 1; f <= 8; ++f) options.capture.insert(f);
    options.out_folder = make_temp_folder("golden");
    return options;
}

// Capital letters of a 5 x 7 block font, drawn at any height: enough to show text drawing
// the same way on every machine, whatever fonts it has.
class BlockLetters final : public host::GlyphFont {
public:
    explicit BlockLetters(int height) : height_(height) {}
    void draw(std::string_view character, std::uint8_t* bits, int side) override {
        static const std::map<char, std::array<const char*, 7>> letters = {
            {'N', {"10001", "11001", "10101", "10011", "10001", "10001", "10001"}},
            {'E', {"11111", "10000", "10000", "11110", "10000", "10000", "11111"}},
            {'R', {"11110", "10001", "10001", "11110", "10100", "10010", "10001"}},
            {'I', {"11111", "00100", "00100", "00100", "00100", "00100", "11111"}},
            {'V', {"10001", "10001", "10001", "10001", "10001", "01010", "00100"}},
            {'O', {"01110", "10001", "10001", "10001", "10001", "10001", "01110"}},
        };
        const auto found = letters.find(character.empty() ? ' ' : character[0]);
        if (found == letters.end()) return;
        for (int y = 0; y < height_ && y < side; ++y)
            for (int x = 0; x < height_ * 5 / 7 && x < side; ++x) {
                if (found->second[static_cast<std::size_t>(y * 7 / height_)][x * 7 / height_] != '1') continue;
                bits[y * (side / 8) + x / 8] = static_cast<std::uint8_t>(bits[y * (side / 8) + x / 8] & ~(0x80 >> (x % 8)));
            }
    }

private:
    int height_;
};

class BlockFont final : public host::FontRasteriser {
public:
    std::vector<host::FontFamily> families() override { return {{"Block", {}, true, false}}; }
    std::unique_ptr<host::GlyphFont> open(std::string_view, int height, bool) override {
        return std::make_unique<BlockLetters>(height);
    }
};

class GoldenFrames : public ::testing::Test {
protected:
    GoldenFrames() : engine_(capture_options()) {
        Engine& e = engine_.engine();
        e.errors.shown = true;
        e.windows[0].client_width = 64;
        e.windows[0].client_height = 48;
        e.windows[0].screen_width = 64;
        e.windows[0].screen_height = 48;
        create_main_window(e);
        select_pixel_routines(e);
        create_layer_tree(e);
    }

    Engine& engine() { return engine_.engine(); }

    TreeNode& layer(const std::string& path, std::int64_t key, int x, int y, int w, int h,
                    const std::function<std::uint32_t(int, int)>& fill) {
        return patterned_layer(engine(), path, key, x, y, w, h, fill);
    }
    TreeNode& folder(const std::string& path, std::int64_t key, int x, int y, int w, int h) {
        TreeNode* node = create_folder_layer(engine(), path, w, h, key);
        layer_of(*node)->x = x;
        layer_of(*node)->y = y;
        mark_folder_changed(*node);
        return *node;
    }

    // One frame cycle, as the frame step runs it; the presented frame as captured.
    std::vector<std::uint8_t> frame() {
        Engine& e = engine();
        EXPECT_FALSE(compose_window(e, 0));
        EXPECT_TRUE(present_window(e, 0));
        reset_change_rectangles(e);
        e.host.end_frame(++frames_);
        const auto& files = engine_.host().captured_files();
        std::vector<std::uint8_t> bgra;
        int w = 0, h = 0;
        EXPECT_FALSE(files.empty());
        if (files.empty() || !host::read_png(files.back(), bgra, w, h)) return {};
        EXPECT_EQ(w, 64);
        EXPECT_EQ(h, 48);
        return bgra;
    }

    static std::uint32_t at(const std::vector<std::uint8_t>& f, int x, int y) {
        std::uint32_t v = 0;
        if (f.size() >= static_cast<std::size_t>(64 * 48 * 4)) std::memcpy(&v, f.data() + 4 * (y * 64 + x), 4);
        return v;
    }

    void expect_golden(const std::string& name) {
        const std::string captured = engine_.host().captured_files().back();
        const std::filesystem::path golden = std::filesystem::path(NERIVO_SOURCE_DIR) / "tests/graphics/golden" / (name + ".png");
        if (std::getenv("NERIVO_UPDATE_GOLDEN") != nullptr) {
            // Comparing the new golden with the frame it was copied from would prove nothing.
            std::filesystem::copy_file(captured, golden, std::filesystem::copy_options::overwrite_existing);
            GTEST_SKIP() << "rewrote " << golden << "; look at it, then run again without NERIVO_UPDATE_GOLDEN";
        }
        std::vector<std::uint8_t> want, got;
        int ww = 0, wh = 0, gw = 0, gh = 0;
        ASSERT_TRUE(host::read_png(golden.string(), want, ww, wh)) << golden;
        ASSERT_TRUE(host::read_png(captured, got, gw, gh));
        EXPECT_EQ(gw, ww);
        EXPECT_EQ(gh, wh);
        EXPECT_TRUE(got == want) << name << " differs from " << golden;
    }

    TestEngine engine_;
    std::uint64_t frames_ = 0;
};

TEST_F(GoldenFrames, NestedFoldersWithAnOccludingChild) {
    layer("W0/bg", 1, 0, 0, 64, 48, gradient);
    folder("W0/a", 2, 8, 6, 40, 30);
    layer("W0/a/back", 1, 0, 0, 40, 30, [](int x, int) { return grey(x * 6); });
    folder("W0/a/b", 2, 20, 10, 16, 16);
    layer("W0/a/b/hidden", 1, 0, 0, 16, 16, [](int, int) { return 0xFFFF00FFu; });
    layer("W0/a/b/cover", 2, 0, 0, 16, 16, [](int x, int y) { return (x + y) % 2 ? 0xFF0000FFu : 0xFF00FF00u; });
    const auto f = frame();
    EXPECT_EQ(at(f, 0, 0), gradient(0, 0));
    EXPECT_EQ(at(f, 8 + 3, 6 + 1), grey(18));          // a/back at (3, 1)
    EXPECT_EQ(at(f, 8 + 20, 6 + 10), 0xFF00FF00u);      // b/cover at (0, 0): the hidden layer is never drawn
    EXPECT_EQ(at(f, 8 + 21, 6 + 10), 0xFF0000FFu);
    EXPECT_EQ(at(f, 8 + 39, 6 + 29), grey(39 * 6));
    expect_golden("nested_folders");
}

TEST_F(GoldenFrames, MasksWithSoftnessAndProgress) {
    layer("W0/bg", 1, 0, 0, 64, 48, [](int, int) { return grey(0x20); });
    TreeNode& m = layer("W0/m", 0, 0, 0, 16, 16, [](int x, int y) { return static_cast<std::uint32_t>(x * 16 + y); });
    layer_of(m)->visible = 0;
    struct Child { int x, y, progress, softness; } children[] = {
        {0, 0, 128, 64}, {16, 0, 100, 256}, {32, 0, 0, 64}, {48, 0, 256, 64}, {0, 16, 200, 0}, {16, 16, 60, 128}};
    int n = 0;
    for (const Child& c : children) {
        LayerRecord& r = *layer_of(layer("W0/c" + std::to_string(n++), 2, c.x, c.y, 16, 16, [](int, int) { return grey(0xE0); }));
        r.mask_name = "m";  // relative to the current CG folder W0
        r.mask_progress = static_cast<std::int16_t>(c.progress);
        r.mask_softness = static_cast<std::int16_t>(c.softness);
    }
    const auto f = frame();
    // mask value 8 * 16 = 128 at (8, 0): soft weight min(32 * 128 - 3968, 255) + 1 = 129
    EXPECT_EQ(at(f, 8, 0), grey(0x20 + (0xC0 * 129 >> 8)));
    // hard edge at 256 - 100 = 156: value 144 keeps the background, value 160 takes the child
    EXPECT_EQ(at(f, 16 + 9, 0), grey(0x20));
    EXPECT_EQ(at(f, 16 + 10, 0), grey(0xE0));
    EXPECT_EQ(at(f, 32 + 15, 15), grey(0x20));  // progress 0: not drawn
    EXPECT_EQ(at(f, 48, 0), grey(0xE0));        // progress 256: drawn unmasked
    expect_golden("masks");
}

TEST_F(GoldenFrames, BlendFamiliesAndOpacity) {
    layer("W0/bg", 1, 0, 0, 64, 48, gradient);
    // Each mode a 3-pixel column, opaque in the top half, with an alpha source below.
    for (int mode = 0; mode < blend_mode_count; ++mode) {
        LayerRecord& top = *layer_of(layer("W0/o" + std::to_string(mode), 2, mode * 3, 0, 3, 24,
                                           [](int, int y) { return 0xFF000000u | 0xC08040u + static_cast<std::uint32_t>(y); }));
        top.blend_mode = static_cast<std::uint8_t>(mode);
        top.opacity = mode % 2 ? 256 : 160;
        LayerRecord& bottom = *layer_of(layer("W0/a" + std::to_string(mode), 2, mode * 3, 24, 3, 24,
                                              [](int x, int y) { return static_cast<std::uint32_t>(y * 10) << 24 | 0x3080F0u | static_cast<std::uint32_t>(x); }));
        bottom.blend_mode = static_cast<std::uint8_t>(mode);
        bottom.alpha_flag = 1;
        bottom.opacity = mode % 3 ? 256 : 128;
    }
    const auto f = frame();
    // mode 0 at opacity 160 over the gradient at (0, 0): each channel d + ((s - d) * 160 >> 8)
    const auto move = [](int d, int s, int w) { return d + (((s - d) * w) >> 8); };
    EXPECT_EQ(at(f, 0, 0), static_cast<std::uint32_t>(move(0xFF, 0xFF, 160) << 24 | move(0, 0xC0, 160) << 16 |
                                                      move(0, 0x80, 160) << 8 | move(0x40, 0x40, 160)));
    // mode 1 (add) at full opacity at (3, 0): saturating sums
    EXPECT_EQ(at(f, 3, 0), static_cast<std::uint32_t>(0xFF000000u | (12 + 0xC0) << 16 | 0x80 << 8 | 0x80));
    // mode 0, alpha source 50 at opacity 128 at (0, 29): weight (128 * 50 + 128) >> 8 = 25
    const std::uint32_t bg = gradient(0, 29);
    EXPECT_EQ(at(f, 0, 29), static_cast<std::uint32_t>(0xFF000000u | move(bg >> 16 & 0xFF, 0x30, 25) << 16 |
                                                       move(bg >> 8 & 0xFF, 0x80, 25) << 8 | move(0x40, 0xF0, 25)));
    expect_golden("blend_families");
}

TEST_F(GoldenFrames, SharedRecordMovesWithItsSource) {
    layer("W0/bg", 1, 0, 0, 64, 48, [](int, int) { return grey(0x10); });
    folder("W0/f", 2, 0, 24, 64, 24);
    TreeNode& source = layer("W0/src", 3, 4, 4, 8, 8, [](int x, int y) { return 0xFF000000u | static_cast<std::uint32_t>(x * 30) << 8 | static_cast<std::uint32_t>(y * 30); });
    TreeNode* alias = create_image_layer(engine(), "W0/f/alias", 1);
    share_layer_record(*alias, *layer_of(source));
    mark_changed(*alias);
    frame();
    LayerRecord& r = *layer_of(source);
    mark_changed(source);
    r.x = 40;
    r.opacity = 128;
    mark_changed(source);
    const auto f = frame();
    EXPECT_EQ(at(f, 4, 4), grey(0x10));
    EXPECT_EQ(at(f, 4, 28), 0xFF000000u) << "the alias's old place in its folder is cleared";
    // (41, 5) is the source's pixel (1, 1), green and blue 30, at opacity 128 over grey 0x10
    EXPECT_EQ(at(f, 41, 5), 0xFF000000u | (0x10 + (-0x10 * 128 >> 8)) << 16 | (0x10 + (14 * 128 >> 8)) * 0x101u);
    // the alias, in a folder cleared to transparent black, fades every colour byte towards 0
    // (the window shows no alpha: captured frames are opaque)
    EXPECT_EQ(at(f, 41, 29), 0xFF000000u | (30 * 128 >> 8) * 0x101u);
    expect_golden("shared_record");
}

TEST_F(GoldenFrames, HiddenDisplayFolderShowsBlack) {
    layer("W0/bg", 1, 0, 0, 64, 48, gradient);
    frame();
    layer_of(*find_layer(engine(), "W0", LayerKind::folder))->visible = 0;
    const auto f = frame();
    EXPECT_EQ(at(f, 10, 10), 0xFF000000u);
    expect_golden("hidden_display_folder");
}


// Each scaling filter on the same pictures: the top row enlarges an 8 x 6 picture twice (nearest,
// bilinear, the two bicubics), the second row reduces a 40 x 30 picture of fine lines by 2.5
// (the bilinear, 4 x 4 and 2 x 2 sample reductions, and the box reduction, whose whole factor
// of 2 covers only the picture's top-left 32 x 24). Below, the 40 x 30 picture itself (cut by
// the frame) and a bilinear zoom into the middle of the small one.
TEST_F(GoldenFrames, ScalingFilters) {
    layer("W0/bg", 1, 0, 0, 64, 48, [](int, int) { return grey(0x20); });
    const auto small = [](int x, int y) {
        return 0xFF000000u | static_cast<std::uint32_t>(x * 32) << 16 | static_cast<std::uint32_t>(y * 50) << 8 | ((x + y) % 2 ? 0xFFu : 0x00u);
    };
    const auto lines = [](int x, int y) {
        if (x < 16) return x % 2 ? 0xFFFFFFFFu : 0xFF000000u;               // one-pixel stripes
        if (std::abs((x - 16) - y * 2 / 3) <= 1) return 0xFFFFE000u;          // a yellow diagonal
        return 0xFF000000u | static_cast<std::uint32_t>(y * 10) << 8 | static_cast<std::uint32_t>(x * 7);
    };
    layer_of(layer("W0/small", 0, 0, 0, 8, 6, small))->visible = 0;
    layer("W0/lines", 2, 0, 24, 40, 30, lines);
    const ScaleSource small_whole{{0, 7}, {0, 5}, {0, 700}, {0, 500}};
    const ScaleSource lines_whole{{0, 39}, {0, 29}, {0, 3900}, {0, 2900}};
    const std::pair<ScaleFilter, const ScaleSource*> tiles[] = {
        {ScaleFilter::nearest, &small_whole}, {ScaleFilter::bilinear, &small_whole},
        {ScaleFilter::bicubic, &small_whole}, {ScaleFilter::bicubic_direct, &small_whole},
        {ScaleFilter::reduce_bilinear, &lines_whole}, {ScaleFilter::reduce_points_4x4, &lines_whole},
        {ScaleFilter::reduce_points_2x2, &lines_whole}, {ScaleFilter::reduce_box, &lines_whole}};
    for (int i = 0; i < 8; ++i) {
        const std::string name = "t" + std::to_string(i);
        const std::string source = i < 4 ? "small" : "lines";
        EditLayers l;
        ASSERT_EQ(find_edit_layers(engine(), source, &name, nullptr, "layer_edit", l), 0);
        ASSERT_EQ(scale_layer(engine(), l, tiles[i].first, true, *tiles[i].second, 16, 12), 0);
        LayerRecord& t = *layer_of(*l.dest);
        t.x = 16 * (i % 4);
        t.y = 12 * (i / 4);
        mark_changed(*l.dest);
    }
    const std::string zoom = "zoom";
    EditLayers l;
    ASSERT_EQ(find_edit_layers(engine(), "small", &zoom, nullptr, "layer_edit", l), 0);
    ASSERT_EQ(scale_layer(engine(), l, ScaleFilter::bilinear, true, {{}, {}, {250, 550}, {150, 450}}, 24, 24), 0);
    layer_of(*l.dest)->x = 40;
    layer_of(*l.dest)->y = 24;
    mark_changed(*l.dest);

    const auto f = frame();
    EXPECT_EQ(at(f, 0, 0), small(0, 0));
    EXPECT_EQ(at(f, 3, 1), small(1, 0)) << "nearest: each source pixel twice";
    EXPECT_EQ(at(f, 16, 0), small(0, 0)) << "bilinear keeps the corner";
    EXPECT_EQ(at(f, 32 + 15, 11), small(7, 5)) << "bicubic keeps the far corner";
    // The box reduction of the stripes: each 2 x 2 block holds one black and one white column.
    EXPECT_EQ(at(f, 48, 12), 0xFF7F7F7Fu);
    // 2 x 2 point samples of output column 0 fall at x 0.625 and 1.875: pixels 0 and 1.
    EXPECT_EQ(at(f, 32, 12), 0xFF7F7F7Fu);
    // Output column 1: x 3.125 and 4.375, pixels 3 and 4 again one white, one black; column 2:
    // x 5.625 and 6.875, pixels 5 and 6.
    EXPECT_EQ(at(f, 33, 12), 0xFF7F7F7Fu);
    EXPECT_EQ(at(f, 5, 24 + 3), 0xFFFFFFFFu) << "the picture itself";
    expect_golden("scaling_filters");
}

// Rotations of a 20 x 20 picture with transparent corners: the top row turns by 0, then 30
// degrees with each sampling; the bottom row by 90 (nearest), 200 (bilinear) and -45 (bilinear).
TEST_F(GoldenFrames, Rotation) {
    layer("W0/bg", 1, 0, 0, 64, 48, gradient);
    const auto arrow = [](int x, int y) {
        const int dx = 2 * x - 19, dy = 2 * y - 19;
        if (dx * dx + dy * dy > 19 * 19) return 0x00808080u;                       // outside the disc
        if (std::abs(dx) <= 3 && y >= 4) return 0xFFFFFFFFu;                        // the shaft
        if (y >= 2 && y < 9 && std::abs(dx) <= 2 * (y - 2) + 1) return 0xFFFFFFFFu;  // the head
        return 0xFFC02020u;
    };
    TreeNode& source = layer("W0/source", 0, 0, 0, 20, 20, arrow);
    layer_of(source)->visible = 0;
    layer_of(source)->alpha_flag = 1;
    struct Turn {
        int degrees;
        RotationSampling sampling;
        int x, y;
    } turns[] = {{0, RotationSampling::nearest, 1, 2},       {30, RotationSampling::nearest, 22, 2},
                 {30, RotationSampling::bilinear, 43, 2},    {90, RotationSampling::nearest, 1, 25},
                 {200, RotationSampling::bilinear, 22, 25},  {-45, RotationSampling::bilinear, 43, 25}};
    int n = 0;
    for (const Turn& t : turns) {
        const std::string name = "r" + std::to_string(n++);
        EditLayers l;
        ASSERT_EQ(find_edit_layers(engine(), "source", &name, nullptr, "layer_edit", l), 0);
        ASSERT_EQ(rotate_layer(engine(), l, t.degrees, t.sampling), 0);
        LayerRecord& r = *layer_of(*l.dest);
        EXPECT_EQ(r.alpha_flag, 1);
        r.x = t.x;
        r.y = t.y;
        mark_changed(*l.dest);
    }
    const auto f = frame();
    EXPECT_EQ(at(f, 1 + 10, 2 + 2), 0xFFFFFFFFu) << "the arrow's head, unturned";
    EXPECT_EQ(at(f, 1, 2), gradient(1, 2)) << "a transparent corner shows the background";
    // A quarter turn clockwise: the arrow points right; its head's tip (10, 2) is now at (17, 10).
    EXPECT_EQ(at(f, 1 + 17, 25 + 10), 0xFFFFFFFFu);
    EXPECT_EQ(at(f, 1 + 10, 25 + 2), 0xFFC02020u);
    expect_golden("rotation");
}

// Text in three styles of the block font: anti-aliased with a colour gradient, overwriting its
// cells in a transparent layer; one bit per pixel, blended; anti-aliased and blended onto an
// opaque layer.
TEST_F(GoldenFrames, TextDrawing) {
    Engine& e = engine();
    e.text.rasteriser = std::make_unique<BlockFont>();
    build_font_list(e);
    layer("W0/bg", 1, 0, 0, 64, 48, gradient);
    TreeNode& text = layer("W0/text", 2, 0, 0, 64, 32, [](int, int) { return 0u; });
    TreeNode& plate = layer("W0/plate", 3, 0, 32, 64, 16, [](int x, int) { return 0xFF000000u | static_cast<std::uint32_t>(0x30 + x); });
    TextState& t = text_state(e);
    struct Style {
        int slot;
        std::uint8_t antialias, blend;
        std::int32_t colour1, colour2;
        TreeNode* layer;
        int y;
    } styles[] = {{1, 1, 0, 0xFFFF40, 0xFF4000, &text, 2}, {2, 0, 1, 0x40FFFF, -1, &text, 18},
                  {3, 1, 1, 0xFFFFFF, 0x80FF80, &plate, 3}};
    for (const Style& s : styles) {
        FontSlot& slot = t.slots[static_cast<std::size_t>(s.slot)];
        slot.size = slot.height = 10;
        slot.antialias = s.antialias;
        slot.blend = s.blend;
        slot.colour1 = s.colour1;
        slot.colour2 = s.colour2;
        t.current_slot = s.slot;
        if (s.antialias == 1) {
            EXPECT_EQ(draw_text_into_layer(e, *s.layer, "NERIVO", 2, s.y), 62) << "six advances of 10";
            continue;
        }
        // A proportional face measured from a one-bit rendering advances by its ink extent / 4
        // + 4 as if it were four times as large: 5 pixels here, less than the letters are wide.
        // The letters are placed one by one so that they do not overlap.
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(draw_text_into_layer(e, *s.layer, std::string(1, "NERIVO"[i]), 2 + 10 * i, s.y), 2 + 10 * i + 5);
        }
    }
    t.current_slot = 0;
    EXPECT_EQ(layer_of(text)->alpha_flag, 1);
    const auto f = frame();
    // N's left stem, fully inked, in the top row's colour; the cell's uninked pixels are
    // transparent (overwritten with alpha 0) and show the background.
    EXPECT_EQ(at(f, 2, 2), 0xFFFFFF40u);
    EXPECT_EQ(at(f, 2 + 3, 2), gradient(5, 2));
    EXPECT_EQ(at(f, 2, 18), 0xFF40FFFFu) << "one bit per pixel: ink is opaque";
    // The blend leaves the rest of the layer transparent black, and a source alpha of 0 still
    // moves each channel by 1/256 (down by one here).
    EXPECT_EQ(at(f, 5, 18), gradient(5, 18) - 0x010101u);
    EXPECT_EQ(at(f, 2, 32 + 3), 0xFFFFFFFFu) << "white ink on the plate";
    expect_golden("text_drawing");
}

}  // namespace
}  // namespace nv::test
