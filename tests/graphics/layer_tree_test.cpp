// The CG tree: start-up, lookup by kind, creation limits, shared records, deletion, swapping,
// change marking and the end-of-frame reset.
#include "graphics/layer_tree.h"

#include "graphics/image_loader.h"
#include "support/picture_files.h"
#include "tests/graphics/layer_test_support.h"

namespace nv::test {
namespace {

using LayerTree = LayerTreeTest;

// After start-up the root record is 64 x 48 and W0 is the current CG folder, with key 1 and set as
// window 0's display folder; its record is flagged as a display folder, fully marked for redraw,
// and holds a cleared buffer as wide as the root.
TEST_F(LayerTree, StartUpMakesRootAndTheMainWindowsDisplayFolder) {
    Engine& e = engine();
    const LayerRecord* root_record = layer_of(root());
    ASSERT_NE(root_record, nullptr);
    EXPECT_EQ(root_record->width, 64);
    EXPECT_EQ(root_record->height, 48);
    EXPECT_EQ(e.layers.current_cg_folder, "W0");
    TreeNode& folder = w0();
    EXPECT_EQ(folder.order_key, 1);
    EXPECT_EQ(e.windows[0].display_folder, &folder);
    const LayerRecord& r = *layer_of(folder);
    EXPECT_TRUE(r.is_display_folder);
    EXPECT_TRUE(r.dirty && r.full_redraw && r.changed);
    EXPECT_EQ(r.pixels->width, 64);
    // The far corner (63, 47) reads zero, so the buffer spans the whole 64 x 48 area and starts
    // out cleared.
    EXPECT_EQ(pixel(r, 63, 47), 0u);
    EXPECT_EQ(r.update_rect.x0, empty_update_rect.x0);
    EXPECT_EQ(r.d3d_level, 128);
    EXPECT_EQ(r.d3d_color, 0x808080);
    EXPECT_EQ(r.opacity, 256);
    EXPECT_EQ(r.mask_progress, 256);
}

TEST_F(LayerTree, ImageAndFolderOfTheSameNameAreKeptApartByKind) {
    Engine& e = engine();
    // An image and a folder may both be named "W0/a"; a lookup by kind returns the matching node,
    // and LayerKind::any returns one of the two.
    TreeNode& image = solid_layer("W0/a", 5, 0, 0, 2, 2, 0xFF000000);
    TreeNode* folder = create_folder_layer(e, "W0/a", 4, 4, 6);
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(find_layer(e, "W0/a", LayerKind::image), &image);
    EXPECT_EQ(find_layer(e, "W0/a", LayerKind::folder), folder);
    EXPECT_NE(find_layer(e, "W0/a", LayerKind::any), nullptr);
    // A missing name inside an existing folder gives null and leaves the error number at 0; a path
    // through a folder that does not exist also gives null but sets 100230.
    EXPECT_EQ(find_layer(e, "W0/b", LayerKind::any), nullptr);
    EXPECT_EQ(e.errors.last_number, 0u);
    EXPECT_EQ(find_layer(e, "W0/none/b", LayerKind::any), nullptr);
    EXPECT_EQ(e.errors.last_number, 100230u);
}

TEST_F(LayerTree, FolderWidthIsLimitedTo8192) {
    Engine& e = engine();
    TreeNode* wide = create_folder_layer(e, "W0/wide", 8192, 1, 1);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(layer_of(*wide)->pixels->width, 8192);
    EXPECT_EQ(e.errors.last_number, 0u);
    // One past the 8192 limit returns null and sets 100010.
    EXPECT_EQ(create_folder_layer(e, "W0/wider", 8193, 1, 1), nullptr);
    EXPECT_EQ(e.errors.last_number, 100010u);
    // A failed folder leaves no node behind.
    e.errors.last_number = 0;
    EXPECT_EQ(find_layer(e, "W0/wider", LayerKind::any), nullptr);
}

TEST_F(LayerTree, EmptyFileNameGivesOneTransparentPixelAndKeepsSharersInStep) {
    Engine& e = engine();
    TreeNode& source = solid_layer("W0/src", 1, 0, 0, 8, 8, 0xFF102030);
    LayerRecord& r = *layer_of(source);
    r.alpha_flag = 1;
    TreeNode* alias = create_image_layer(e, "W0/alias", 2);
    share_layer_record(*alias, r);
    // Loading the empty name succeeds and reshapes the shared record in place to one zero pixel
    // with alpha_flag cleared; the alias still points at the same record, so it shows the change
    // too.
    ASSERT_EQ(load_layer_image(r, "", "layer"), 0);
    EXPECT_EQ(e.errors.last_number, 0u);
    EXPECT_EQ(r.width, 1);
    EXPECT_EQ(r.height, 1);
    EXPECT_EQ(r.alpha_flag, 0);
    EXPECT_EQ(pixel(r, 0, 0), 0u);
    EXPECT_EQ(layer_of(*alias), &r);
}

TEST_F(LayerTree, LoadedImageReplacesTheRecordsAndAFailureKeepsTheOldOne) {
    Engine& e = engine();
    // Loading "pic" with no extension finds "pic.bmp"; "x.png" is registered with a non-picture
    // type, so its load fails.
    e.storage.memory_files[0].push_back({"pic.bmp", FileType::bmp, small_bmp()});
    e.storage.memory_files[0].push_back({"x.png", FileType::wav, {1}});
    LayerRecord& r = *layer_of(solid_layer("W0/a", 1, 0, 0, 4, 4, 0xFF000000));
    // frame_start is set 500 ms back; after the load it equals now_ms(), so the load restarts the
    // frame clock.
    e.clock.frame_start = e.host.now_ms() - 500;
    ASSERT_EQ(load_layer_image(r, "pic", "layer"), 0);
    EXPECT_EQ(e.clock.frame_start, e.host.now_ms()) << "loading time is not a late frame";
    EXPECT_EQ(r.width, 2);
    EXPECT_EQ(r.height, 1);
    EXPECT_EQ(r.alpha_flag, 1);
    EXPECT_EQ(pixel(r, 0, 0), transparent_pixel);
    EXPECT_EQ(pixel(r, 1, 0), 0x80030201u);

    // A failed load returns -1, sets 100030 and keeps the record's previous size and pixels.
    EXPECT_EQ(load_layer_image(r, "x.png", "layer"), -1);
    EXPECT_EQ(e.errors.last_number, 100030u);
    EXPECT_EQ(r.width, 2);
    EXPECT_EQ(pixel(r, 1, 0), 0x80030201u);
}

TEST_F(LayerTree, SharedRecordLivesUntilItsLastNodeIsDeleted) {
    Engine& e = engine();
    TreeNode& source = solid_layer("W0/src", 1, 0, 0, 4, 4, 0xFF112233);
    LayerRecord* r = layer_of(source);
    TreeNode* alias = create_image_layer(e, "W0/alias", 2);
    share_layer_record(*alias, *r);
    EXPECT_EQ(r->ref_count, 2);
    // Deleting the source removes its node from lookup and drops the count to 1; the record, its
    // pixels and the alias survive, the alias being W0's one remaining child.
    delete_layer(e, source);
    EXPECT_EQ(find_layer(e, "W0/src", LayerKind::image), nullptr);
    ASSERT_EQ(layer_of(*alias), r);
    EXPECT_EQ(r->ref_count, 1);
    EXPECT_EQ(pixel(*r, 3, 3), 0xFF112233u);
    EXPECT_EQ(w0().child_count, 1);
}

TEST_F(LayerTree, DeletingAFolderDropsWindowsAndTextTargetBelowIt) {
    Engine& e = engine();
    TreeNode* sub = create_folder_layer(e, "W0/sub", 8, 8, 1);
    TreeNode& text = solid_layer("W0/sub/text", 1, 0, 0, 2, 2, 0xFF000000);
    solid_layer("W0/sub/other", 2, 0, 0, 2, 2, 0xFF000000);
    set_text_target(e, &text);
    EXPECT_TRUE(layer_of(text)->is_text_target);
    // Deleting the folder takes its children with it and clears text_target, which lay below it.
    delete_layer(e, *sub);
    EXPECT_EQ(e.layers.text_target, nullptr);
    EXPECT_EQ(w0().child_count, 0);

    // Deleting W0 itself clears window 0's display_folder.
    delete_layer(e, w0());
    EXPECT_EQ(e.windows[0].display_folder, nullptr);
    EXPECT_EQ(root().child_count, 0);
}

TEST_F(LayerTree, SwapExchangesPlacesNamesAndOnRequestAttributes) {
    Engine& e = engine();
    TreeNode* folder = create_folder_layer(e, "W0/f", 16, 16, 9);
    TreeNode& a = solid_layer("W0/a", 3, 1, 2, 4, 4, 0xFF0000FF);
    TreeNode& b = solid_layer("W0/f/b", 7, 5, 6, 2, 2, 0xFF00FF00);
    layer_of(a)->opacity = 100;
    layer_of(b)->blend_mode = 5;

    // swap_position_only leaves each node in its folder but exchanges names, order keys and x/y: a
    // becomes W0/b with key 7 and x 5, b becomes W0/f/a with key 3 and y 2, and a keeps its
    // opacity of 100.
    swap_layers(a, b, swap_position_only);
    EXPECT_EQ(a.parent, &w0());
    EXPECT_EQ(b.parent, folder);
    EXPECT_EQ(find_layer(e, "W0/b", LayerKind::image), &a);
    EXPECT_EQ(find_layer(e, "W0/f/a", LayerKind::image), &b);
    EXPECT_EQ(a.order_key, 7);
    EXPECT_EQ(b.order_key, 3);
    EXPECT_EQ(w0().last_child, folder);  // key 7 sorts before the folder's 9
    EXPECT_EQ(layer_of(a)->x, 5);
    EXPECT_EQ(layer_of(b)->y, 2);
    EXPECT_EQ(layer_of(a)->opacity, 100);

    // Now opacity and blend mode are exchanged as well.
    swap_layers(a, b, swap_display_attributes);
    EXPECT_EQ(layer_of(a)->opacity, 256);
    EXPECT_EQ(layer_of(a)->blend_mode, 5);
    EXPECT_EQ(layer_of(b)->opacity, 100);
    EXPECT_EQ(layer_of(b)->blend_mode, 0);
}

class LayerMarks : public LayerTreeTest {
protected:
    // Folder W0/f, 32 x 32 with key 1, sits at (10, 10) in W0; the reset clears the marks its
    // creation left, so each test sees only its own.
    LayerMarks() {
        folder_ = create_folder_layer(engine(), "W0/f", 32, 32, 1);
        LayerRecord& f = *layer_of(*folder_);
        f.x = 10;
        f.y = 10;
        reset_layer_changes(root());
    }
    TreeNode* folder_;
};

TEST_F(LayerMarks, MarkChangedUnitesRectanglesUpTheTree) {
    TreeNode& child = solid_layer("W0/f/c", 1, 2, 3, 4, 5, 0xFF000000);  // marks once
    const LayerRecord& f = *layer_of(*folder_);
    const LayerRecord& w = *layer_of(w0());
    EXPECT_FALSE(layer_of(child)->changed);  // only ancestors are marked
    // In folder coordinates the child at (2, 3), 4 x 5, gives x0 = 2 and y1 = 3 + 5 - 1 = 7.
    EXPECT_EQ(f.mark_count, 1);
    EXPECT_EQ(f.dirty_rect.x0, 2);
    EXPECT_EQ(f.dirty_rect.y1, 7);
    EXPECT_EQ(w.dirty_rect.x0, 10);  // the folder's whole rectangle in W0
    EXPECT_EQ(w.dirty_rect.x1, 41);

    LayerRecord& c = *layer_of(child);
    c.x = 20;
    // A second mark unites the rectangles: x0 stays 2 while x1 grows to 20 + 4 - 1 = 23.
    mark_changed(child);
    EXPECT_EQ(f.mark_count, 2);
    EXPECT_EQ(f.dirty_rect.x0, 2);
    EXPECT_EQ(f.dirty_rect.x1, 23);
}

TEST_F(LayerMarks, LayerOutsideItsParentSkipsThatParentButNotTheOnesAbove) {
    // At x = 40 the 4 x 4 child lies wholly right of the 32-wide folder.
    TreeNode& child = solid_layer("W0/f/c", 1, 40, 0, 4, 4, 0xFF000000);
    EXPECT_FALSE(layer_of(*folder_)->changed);
    EXPECT_EQ(layer_of(*folder_)->mark_count, 0);
    EXPECT_TRUE(layer_of(w0())->changed);
    // At 32 or -4 on either axis the child misses the folder's pixels 0..31; at (-3, -3) it
    // reaches (0, 0) and at (31, 31) it covers that corner, one pixel each, which is enough to
    // mark.
    struct Case { int x, y; bool marked; } cases[] = {
        {32, 0, false}, {0, 32, false}, {-4, 0, false}, {0, -4, false}, {-3, -3, true}, {31, 31, true}};
    for (const Case& k : cases) {
        // Cleared before each case so the folder's changed flag reflects only this case's mark.
        reset_layer_changes(root());
        layer_of(child)->x = k.x;
        layer_of(child)->y = k.y;
        mark_changed(child);
        EXPECT_EQ(layer_of(*folder_)->changed != 0, k.marked) << k.x << "," << k.y;
    }
}

TEST_F(LayerMarks, FolderMarkCoversTheWholeBufferEvenAtNegativePositions) {
    LayerRecord& f = *layer_of(*folder_);
    f.x = -20;
    f.y = -5;
    mark_folder_changed(*folder_);
    EXPECT_EQ(f.dirty_rect.x0, 0);
    EXPECT_EQ(f.dirty_rect.x1, 31);  // not only up to x + width - 1 = 11
    EXPECT_EQ(f.dirty_rect.y1, 31);
    EXPECT_EQ(f.mark_count, 1);
    EXPECT_TRUE(layer_of(w0())->changed);
    EXPECT_TRUE(layer_of(root())->changed);
}

TEST_F(LayerMarks, EndOfFrameResetClearsEveryLevel) {
    solid_layer("W0/f/c", 1, 0, 0, 4, 4, 0xFF000000);
    for (TreeNode* n : {&root(), &w0(), folder_}) layer_of(*n)->update_rect = {0, 0, 3, 3};
    reset_layer_changes(root());
    for (TreeNode* n : {&root(), &w0(), folder_}) {
        const LayerRecord& r = *layer_of(*n);
        EXPECT_EQ(r.mark_count, 0);
        EXPECT_FALSE(r.changed || r.dirty);
        EXPECT_EQ(r.update_rect.x0, 999999999);
        EXPECT_EQ(r.update_rect.x1, -999999999);
    }
}

}  // namespace
}  // namespace nv::test
