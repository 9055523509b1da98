// Whole frames composed from small scenes, presented and captured by the headless host, and
// compared byte for byte with the PNGs in tests/graphics/golden. A few pixels of each scene are
// also worked out by hand here, so a golden image cannot silently hold a wrong result.
//
// NERIVO_UPDATE_GOLDEN=1 in the environment writes the captured frames as the new golden images.
#include <cstdlib>
#include <filesystem>

#include "graphics/image_loader.h"
#include "host/headless/png_writer.h"
#include "tests/graphics/layer_test_support.h"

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

}  // namespace
}  // namespace nv::test
