// Folder composition: clearing and the occluder search, masks, the blend families and modes,
// nested folders, shared records, and the same bytes on one, two or no workers. Expected
// pixels are worked out by hand from the blend formulas.
#include "graphics/composition.h"

#include <array>
#include <cstring>

#include "graphics/worker_pool.h"
#include "tests/graphics/layer_test_support.h"

namespace nv::test {
namespace {

// Builds an ARGB value with v in red, green and blue and a in alpha; grey(0x20) is 0xFF202020, and
// grey(0xE0, 128) is 0x80E0E0E0.
constexpr std::uint32_t grey(int v, int a = 255) {
    return static_cast<std::uint32_t>(a) << 24 | static_cast<std::uint32_t>(v) * 0x010101u;
}

// compose() composes the W0 folder of the fixture tree and returns its status, 0 on success; at()
// reads W0's own pixel buffer, so every expectation is checked on the composed result.
class Composition : public LayerTreeTest {
protected:
    int compose() { return compose_folder(engine(), w0(), false); }
    std::uint32_t at(int x, int y) { return pixel(*layer_of(w0()), x, y); }
    LayerRecord& record(TreeNode& n) { return *layer_of(n); }
};

// The 64 x 48 folder is first filled with opaque white, so any pixel the 8 x 8 red child at (4, 4)
// does not cover comes out 0 only if composing cleared it; red spans columns and rows 4..11, which
// is why (12, 11) is already clear.
TEST_F(Composition, WithoutACoveringChildTheDirtyAreaIsClearedFirst) {
    LayerRecord& w = *layer_of(w0());
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) std::memcpy(w.pixels.write().row(y) + 4 * x, "\xff\xff\xff\xff", 4);
    solid_layer("W0/red", 1, 4, 4, 8, 8, 0xFFFF0000);
    ASSERT_EQ(compose(), 0);
    EXPECT_EQ(at(0, 0), 0u);
    EXPECT_EQ(at(63, 47), 0u);
    EXPECT_EQ(at(4, 4), 0xFFFF0000u);
    EXPECT_EQ(at(11, 11), 0xFFFF0000u);
    EXPECT_EQ(at(12, 11), 0u);
    EXPECT_EQ(w.alpha_flag, 1);  // a display folder is composed with its alpha
    EXPECT_EQ(w.update_rect.x1, 63);
    EXPECT_FALSE(w.full_redraw);
}

// A folder behind the front child is only composed when the front child does not hide it.
TEST_F(Composition, OnlyAnOpaqueUnblendedCoveringChildHidesWhatLiesBehind) {
    // change alters the front child before composing; hides says whether the folder behind must be
    // left uncomposed.
    struct Case {
        const char* what;
        std::function<void(LayerRecord&)> change;
        bool hides;
    } cases[] = {
        {"plain", [](LayerRecord&) {}, true},
        {"mask at progress 256", [](LayerRecord& r) { r.mask_name = "m"; }, true},
        {"opacity 255", [](LayerRecord& r) { r.opacity = 255; }, false},
        {"blend mode 1", [](LayerRecord& r) { r.blend_mode = 1; }, false},
        {"alpha", [](LayerRecord& r) { r.alpha_flag = 1; }, false},
        {"hidden", [](LayerRecord& r) { r.visible = 0; }, false},
        {"mask in progress", [](LayerRecord& r) { r.mask_name = "m"; r.mask_progress = 255; }, false},
        {"one pixel short", [](LayerRecord& r) { r.x = 1; }, false},
    };
    // Each case creates the back folder and the full-window front child afresh and deletes both at
    // the end, so one case's changes never reach the next.
    for (const Case& c : cases) {
        TreeNode* back = create_folder_layer(engine(), "W0/back", 16, 16, 1);
        solid_layer("W0/back/c", 1, 0, 0, 4, 4, 0xFF00FF00);
        TreeNode& front = solid_layer("W0/front", 2, 0, 0, 64, 48, 0xFF0000FF);
        c.change(record(front));
        ASSERT_EQ(compose(), 0) << c.what;
        const LayerRecord& b = record(*back);
        // The back folder counts as hidden when its update rectangle still starts at the empty
        // rectangle's x0, that is, nothing in it was composed.
        EXPECT_EQ(b.update_rect.x0 == empty_update_rect.x0, c.hides) << c.what;
        delete_layer(engine(), *back);
        delete_layer(engine(), front);
    }
}

// Every test here has a 64 x 48 background of grey 0x20 under key 1 and a hidden 8 x 8 mask "m";
// child() adds an 8 x 8 grey 0xE0 layer at (8, 8) above it that takes its weights from that mask.
class MaskedComposition : public Composition {
protected:
    MaskedComposition() {
        solid_layer("W0/bg", 1, 0, 0, 64, 48, grey(0x20));
        // The mask: blue 128 in columns 0..3, 200 in columns 4..7; hidden, it only lends values.
        TreeNode& m = image_layer("W0/m", 0, 0, 0, 8, 8, [](int x, int) { return x < 4 ? 0xFF000080u : 0xFF0000C8u; });
        record(m).visible = 0;
    }
    // The mask is read in the child's own coordinates, so window pixel (9, 9) is mask column 1
    // (value 128) and (13, 9) is mask column 5 (value 200).
    LayerRecord& child(int alpha = 255) {
        LayerRecord& r = record(solid_layer("W0/c", 2, 8, 8, 8, 8, grey(0xE0, alpha)));
        r.mask_name = "m";  // relative to the current CG folder W0
        return r;
    }
};

// With the soft ramp, m 200 gives (6400 + 4096 - 8192 + 128) = 2432, held at 255, plus 1 = 256, so
// the full 0xE0 shows there; at m 128 the weight 129 gives 0x20 + 96 = 0x80.
TEST_F(MaskedComposition, WeightsFollowTheRampOfProgressSoftnessAndOpacity) {
    struct Case {
        const char* what;
        int progress, softness, opacity, alpha_flag, alpha;
        int at_128, at_200;  // channel value where the mask is 128 and where it is 200
    } cases[] = {
        // soft edge: weight min((m * 64 >> 1) + 32 * 128 - 128 * 64 + 128, 255) + 1 = 129 at m 128
        {"soft", 128, 64, 256, 0, 255, 0x20 + (0xC0 * 129 >> 8), 0xE0},
        {"soft, half opacity", 128, 64, 128, 0, 255, 0x20 + (0xC0 * 64 >> 8), 0x20 + (0xC0 * 128 >> 8)},
        // hard edge: weight 256 from m = 256 - progress on, else 0
        {"hard", 100, 256, 256, 0, 255, 0x20, 0xE0},
        // alpha source: weight ramp x alpha out of 65536
        {"alpha source", 128, 64, 256, 1, 128, 0x20 + (0xC0 * 129 * 128 >> 16), 0x20 + (0xC0 * 256 * 128 >> 16)},
        {"progress 256 draws unmasked", 256, 64, 256, 0, 255, 0xE0, 0xE0},
        {"progress 0 draws nothing", 0, 64, 256, 0, 255, 0x20, 0x20},
    };
    // Each case makes the child anew with its own alpha and deletes it afterwards, while
    // background and mask stay for the next case.
    for (const Case& k : cases) {
        LayerRecord& c = child(k.alpha);
        c.mask_progress = static_cast<std::int16_t>(k.progress);
        c.mask_softness = static_cast<std::int16_t>(k.softness);
        c.opacity = static_cast<std::int16_t>(k.opacity);
        c.alpha_flag = static_cast<std::uint8_t>(k.alpha_flag);
        ASSERT_EQ(compose(), 0) << k.what;
        EXPECT_EQ(at(9, 9) & 0xFF, static_cast<std::uint32_t>(k.at_128)) << k.what;
        EXPECT_EQ(at(13, 9) & 0xFF, static_cast<std::uint32_t>(k.at_200)) << k.what;
        EXPECT_EQ(at(9, 9) >> 24, 0xFFu) << "masked blends keep the destination alpha: " << k.what;
        delete_layer(engine(), *find_layer(engine(), "W0/c", LayerKind::image));
    }
}

// Neither a name missing from W0 nor one naming an absent folder is an error: the child is drawn
// unmasked and no error number is set.
TEST_F(MaskedComposition, MissingMaskDrawsUnmaskedAndAMaskOfAnotherSizeStopsTheFrame) {
    for (const char* name : {"W0/none", ":nofolder/m"}) {
        LayerRecord& c = child();
        c.mask_name = name;
        c.mask_progress = 10;
        ASSERT_EQ(compose(), 0) << name;
        EXPECT_EQ(at(9, 9), grey(0xE0)) << name;
        EXPECT_EQ(engine().errors.last_number, 0u) << name;
        delete_layer(engine(), *find_layer(engine(), "W0/c", LayerKind::image));
    }
    // A mask that is found but whose size differs from the child (7 wide against 8) makes compose
    // return -1 and set error 100310.
    LayerRecord& c = child();
    c.mask_progress = 10;
    c.width = 7;  // the mask is 8 x 8
    EXPECT_EQ(compose(), -1);
    EXPECT_EQ(engine().errors.last_number, 100310u);
}

// Background grey 0x40, child grey 0xA0 over columns and rows 0..7. Copy at opacity 128 gives 0x40
// + (0x60 * 128 >> 8) = 0x70, and add gives 0x40 + 0xA0 = 0xE0. Subtract touches alpha too, and
// two opaque alphas give 0. With alpha 128 and opacity 128 the weight is (128 * 128 + 128) >> 8 =
// 64.
TEST_F(Composition, BlendFamiliesAndOpacity) {
    struct Case {
        const char* what;
        int mode, opacity, alpha_flag, alpha;
        std::uint32_t expected;
    } cases[] = {
        {"copy", 0, 256, 0, 255, grey(0xA0)},
        {"opacity 128", 0, 128, 0, 255, grey(0x40 + (0x60 * 128 >> 8))},
        {"add", 1, 256, 0, 255, grey(0xE0)},
        {"add, opacity 128", 1, 128, 0, 255, grey(0x40 + (0xA0 * 128 >> 8))},
        {"subtract, alpha included", 2, 256, 0, 255, grey(0x60, 0)},
        // alpha sources move the colour by alpha + 1, or (opacity x alpha + opacity) >> 8
        {"alpha", 0, 256, 1, 128, grey(0x40 + (0x60 * 129 >> 8))},
        {"alpha, opacity 128", 0, 128, 1, 128, grey(0x40 + (0x60 * 64 >> 8))},
        {"mode 19 draws as mode 0", 19, 256, 0, 255, grey(0xA0)},
    };
    for (const Case& k : cases) {
        solid_layer("W0/bg", 1, 0, 0, 64, 48, grey(0x40));
        LayerRecord& c = record(solid_layer("W0/c", 2, 0, 0, 8, 8, grey(0xA0, k.alpha)));
        c.blend_mode = static_cast<std::uint8_t>(k.mode);
        c.opacity = static_cast<std::int16_t>(k.opacity);
        c.alpha_flag = static_cast<std::uint8_t>(k.alpha_flag);
        ASSERT_EQ(compose(), 0) << k.what;
        EXPECT_EQ(at(3, 3), k.expected) << k.what;
        // Column 8 lies just past the child, so the background must be untouched there.
        EXPECT_EQ(at(8, 3), grey(0x40)) << k.what;
        delete_layer(engine(), *find_layer(engine(), "W0/c", LayerKind::image));
    }
}

// Each mode gets its own 1 x 1 child at column mode over an opaque 0x306090 background. Blue is
// checked against target(mode, 0x40, 0x90) and red against target(mode, 0xC0, 0x30), that is, the
// child channel and then the background channel; green is not checked.
TEST_F(Composition, EveryModeReachesItsOwnRoutine) {
    const PixelTables& t = pixel_tables();
    solid_layer("W0/bg", 1, 0, 0, 64, 48, 0xFF306090);
    for (int mode = 0; mode < blend_mode_count; ++mode) {
        // one column per mode
        LayerRecord& c = record(solid_layer("W0/m" + std::to_string(mode), 2, mode, 0, 1, 1, 0xFFC08040));
        c.blend_mode = static_cast<std::uint8_t>(mode);
    }
    ASSERT_EQ(compose(), 0);
    for (int mode = 0; mode < blend_mode_count; ++mode) {
        const std::uint32_t p = at(mode, 0);
        EXPECT_EQ(p & 0xFF, static_cast<std::uint32_t>(t.target(mode, 0x40, 0x90))) << mode;
        EXPECT_EQ(p >> 16 & 0xFF, static_cast<std::uint32_t>(t.target(mode, 0xC0, 0x30))) << mode;
    }
}

// The 16 x 16 folder at (8, 8) holds only a 4 x 4 red child. Its alpha flag is 0 after composing,
// so its cleared pixels replace the white behind it. Column 7 and (24, 24) lie just outside the
// folder.
TEST_F(Composition, NestedFolderIsDrawnAsAnOpaqueSource) {
    solid_layer("W0/bg", 1, 0, 0, 64, 48, grey(0xFF));
    TreeNode* f = create_folder_layer(engine(), "W0/f", 16, 16, 2);
    record(*f).x = 8;
    record(*f).y = 8;
    solid_layer("W0/f/red", 1, 0, 0, 4, 4, 0xFFFF0000);
    ASSERT_EQ(compose(), 0);
    EXPECT_EQ(record(*f).alpha_flag, 0);
    EXPECT_EQ(at(8, 8), 0xFFFF0000u);
    EXPECT_EQ(at(12, 8), 0u) << "the folder's cleared pixels cover what lies behind";
    EXPECT_EQ(at(7, 8), grey(0xFF));
    EXPECT_EQ(at(24, 24), grey(0xFF));
}

// The alias inside folder f, which sits at y 32, shares the source's record, so one set of pixels
// shows both at (0, 0) in W0 and at (0, 32) through the folder.
TEST_F(Composition, SharedRecordMovesWithItsSource) {
    TreeNode* f = create_folder_layer(engine(), "W0/f", 32, 16, 2);
    record(*f).y = 32;
    TreeNode& source = solid_layer("W0/a", 1, 0, 0, 4, 4, 0xFF00FF00);
    TreeNode* alias = create_image_layer(engine(), "W0/f/b", 1);
    share_layer_record(*alias, record(source));
    mark_changed(*alias);
    ASSERT_EQ(compose(), 0);
    EXPECT_EQ(at(0, 0), 0xFF00FF00u);
    EXPECT_EQ(at(0, 32), 0xFF00FF00u);

    // Marked through the source alone, old place and new, as a command moving it does.
    reset_layer_changes(root());
    // Marking before and after the move makes both the old and the new place dirty; without the
    // first mark the old copies at x 0 would not be cleared.
    mark_changed(source);
    record(source).x = 20;
    mark_changed(source);
    ASSERT_EQ(compose(), 0);
    EXPECT_EQ(at(0, 0), 0u);
    EXPECT_EQ(at(20, 0), 0xFF00FF00u);
    EXPECT_EQ(at(0, 32), 0u);
    EXPECT_EQ(at(20, 32), 0xFF00FF00u);
}

// The 160 x 120 window gives the scene its size; every layer in the test below is sized against
// it.
class WorkerComposition : public LayerTreeTest {
protected:
    WorkerComposition() : LayerTreeTest(160, 120) {}
};

// A scene large enough to go to the workers: every job split over one or two workers gives the
// bytes the calling thread gives alone.
TEST_F(WorkerComposition, OneTwoOrNoWorkersGiveTheSameBytes) {
    Engine& e = engine();
    // The background is opaque, while a uses its hashed pattern as per-pixel alpha at opacity 200,
    // and b starts at x -9, so it is clipped on the left and blended by overlay through a soft
    // mask.
    image_layer("W0/bg", 1, 0, 0, 160, 120, [](int x, int y) { return 0xFF000000u | (x * 1601u + y * 977u); });
    LayerRecord& a = *layer_of(image_layer("W0/a", 2, 7, 5, 150, 111,
                                           [](int x, int y) { return (x * 2654435761u) ^ (y * 40503u); }));
    a.alpha_flag = 1;
    a.opacity = 200;
    LayerRecord& b = *layer_of(solid_layer("W0/b", 3, -9, 3, 140, 117, 0xFF808080));
    b.blend_mode = blend_overlay;
    image_layer("W0/m", 0, 0, 0, 140, 117, [](int x, int y) { return static_cast<std::uint32_t>(x + y); });
    layer_of(*find_layer(e, "W0/m", LayerKind::image))->visible = 0;
    b.mask_name = "m";
    b.mask_progress = 150;
    b.mask_softness = 40;

    std::vector<std::vector<std::uint8_t>> results;
    // Each pass swaps in 0, 1 or 2 workers and marks the whole W0 buffer dirty, so every pixel is
    // recomposed before its bytes are copied out for comparison.
    for (int workers : {0, 1, 2}) {
        e.layers.workers = workers ? std::make_unique<WorkerPool>(workers) : nullptr;
        LayerRecord& w = *layer_of(w0());
        w.dirty = 1;
        w.dirty_rect = w.whole_buffer();
        ASSERT_EQ(compose_folder(e, w0(), false), 0);
        results.push_back(w.pixels->pixels);
    }
    // The pool is released before the comparisons, so the engine no longer holds workers.
    e.layers.workers.reset();
    EXPECT_EQ(results[1], results[0]);
    EXPECT_EQ(results[2], results[0]);
}

// A window tall enough for several bands of rows: children that start and end inside bands, two
// masks with ramps of their own and table modes give, on no, one or two workers, the bytes of
// drawing each child over the whole window in turn with the plain routines.
class BandComposition : public LayerTreeTest {
protected:
    // 1100 rows make the composition span several bands, and children start and end inside them.
    BandComposition() : LayerTreeTest(96, 1100) {}
};

TEST_F(BandComposition, DrawingBandByBandGivesTheBytesOfDrawingEachChildInTurn) {
    Engine& e = engine();
    const auto pattern = [](std::uint32_t seed) {
        return [seed](int x, int y) { return (static_cast<std::uint32_t>(x) * 2654435761u) ^ (static_cast<std::uint32_t>(y) * 40503u) ^ seed; };
    };
    struct Child {
        const char* name;
        int x, y, w, h, mode, opacity;
        bool alpha;
        const char* mask;
        int progress, softness;
    };
    // The children are clipped differently. Rows are 200..699 for a, 400..999 for b (columns from
    // -5), c starts at -20 so only rows 0..279 show, and d covers rows 700..1099.
    const Child children[] = {
        {"a", 0, 200, 96, 500, blend_overlay, 200, false, "m1", 100, 30},
        {"b", -5, 400, 90, 600, blend_soft_light, 256, true, "m2", 200, 90},
        {"c", 10, -20, 80, 300, blend_normal, 150, true, "", 0, 0},
        {"d", 0, 700, 96, 400, blend_divide, 256, false, "", 0, 0},
    };
    image_layer("W0/bg", 1, 0, 0, 96, 1100, [](int x, int y) { return 0xFF000000u | (x * 1601u + y * 977u); });
    // Children take keys 2, 3, 4 and 5. A mask is seeded with the key after the increment, so its
    // pattern differs from its child's, and it is added at key 0 with its child's size.
    std::int64_t key = 2;
    for (const Child& c : children) {
        LayerRecord& r = *layer_of(image_layer(std::string("W0/") + c.name, key, c.x, c.y, c.w, c.h, pattern(static_cast<std::uint32_t>(key) * 0x9E3779B9u)));
        ++key;
        r.blend_mode = static_cast<std::uint8_t>(c.mode);
        r.opacity = static_cast<std::int16_t>(c.opacity);
        r.alpha_flag = c.alpha ? 1 : 0;
        if (*c.mask != '\0') {
            LayerRecord& m = *layer_of(image_layer(std::string("W0/") + c.mask, 0, 0, 0, c.w, c.h, pattern(static_cast<std::uint32_t>(key))));
            m.visible = 0;
            r.mask_name = c.mask;
            r.mask_progress = static_cast<std::int16_t>(c.progress);
            r.mask_softness = static_cast<std::int16_t>(c.softness);
        }
    }

    // Each child over the whole window in turn, with the plain routines.
    const BlendRoutineTables& plain = plain_pixel_routines().blend;
    CgBuffer want;
    ASSERT_EQ(allocate_cg_buffer(want, 96, 1100), 0);
    const LayerRecord& bg = *layer_of(*find_layer(e, "W0/bg", LayerKind::image));
    for (int y = 0; y < 1100; ++y) std::memcpy(want.row(y), bg.pixels->row(y), 96 * 4);
    for (const Child& c : children) {
        const LayerRecord& r = *layer_of(*find_layer(e, std::string("W0/") + c.name, LayerKind::image));
        const LayerRecord* m = *c.mask != '\0' ? layer_of(*find_layer(e, std::string("W0/") + c.mask, LayerKind::image)) : nullptr;
        // The ramp is built only for masked children; the others never read it.
        std::array<std::int32_t, 256> ramp{};
        if (m != nullptr) build_mask_ramp(ramp, c.progress, c.softness, c.opacity);
        // For b, x0 is 0 and x1 is 85, so each row copies 340 bytes, starting 5 pixels into its
        // source row.
        const int x0 = std::max(c.x, 0), x1 = std::min(c.x + c.w, 96);
        const std::size_t bytes = 4 * static_cast<std::size_t>(x1 - x0);
        for (int y = std::max(c.y, 0); y < std::min(c.y + c.h, 1100); ++y) {
            std::uint8_t* d = want.row(y) + 4 * x0;
            const std::uint8_t* s = r.pixels->row(y - c.y) + 4 * (x0 - c.x);
            // full selects the second routine only when opacity reaches 256.
            const int full = c.opacity >= 256 ? 1 : 0;
            if (m != nullptr) {
                const std::uint8_t* mk = m->pixels->row(y - c.y) + 4 * (x0 - c.x);
                // Masked alpha sources always use index 0, while masked opaque sources choose by
                // full, as the composer is expected to.
                const MaskedBlendRow routine = c.alpha ? plain.alpha_masked[c.mode][0] : plain.opaque_masked[c.mode][full];
                routine(d, s, mk, ramp.data(), c.progress, c.softness, bytes);
            } else {
                (c.alpha ? plain.alpha[c.mode][full] : plain.opaque[c.mode][full])(d, s, c.opacity, bytes);
            }
        }
    }

    // Every worker count must reproduce the reference row for row; the failing row and worker
    // count are reported.
    for (int workers : {0, 1, 2}) {
        e.layers.workers = workers ? std::make_unique<WorkerPool>(workers) : nullptr;
        LayerRecord& w = *layer_of(w0());
        w.dirty = 1;
        w.dirty_rect = w.whole_buffer();
        ASSERT_EQ(compose_folder(e, w0(), false), 0);
        for (int y = 0; y < 1100; ++y)
            ASSERT_EQ(std::memcmp(w.pixels->row(y), want.row(y), 96 * 4), 0) << "row " << y << " with " << workers << " workers";
    }
    e.layers.workers.reset();
}

}  // namespace
}  // namespace nv::test
