// The message shown in its layer of the CG tree.
#include <gtest/gtest.h>

#include "engine/error_texts.h"
#include "graphics/layer_test_support.h"
#include "text/message_layout.h"
#include "text/message_text.h"
#include "text/text_target.h"
#include "fake_fonts.h"

namespace nv {
namespace {

// Each test starts with the fake fixed font, a solid layer "W0/msg" spanning x 10 to 109 in a 200
// x 100 tree, and change rectangles reset, so only the test's own drawing counts as a change.
class MessageDisplayTest : public test::LayerTreeTest {
protected:
    MessageDisplayTest() : test::LayerTreeTest(200, 100) {
        test::use_fake_fonts(engine(), {test::family("Fixed", true)}, log);
        solid_layer("W0/msg", 5, 10, 10, 100, 60, 0);
        reset_change_rectangles(engine());
    }
    // Looked up on each call, so it follows the tree as the tests change it.
    LayerRecord& msg() { return *layer_of(*find_layer(engine(), "W0/msg", LayerKind::image)); }
    test::FakeFontLog log;
};

TEST_F(MessageDisplayTest, CharactersAreDrawnIntoTheTargetLayerAndMarkIt) {
    ASSERT_EQ(set_message_layer(engine(), "msg", "message_settings"), 0);
    EXPECT_EQ(msg().is_text_target, 1);
    MessageTextState& m = engine().message;
    m.show_all = true;
    append_character(m, sjis(u8"あ"));
    run_progression_step(engine());
    // One full-width character at size 20 moves the pen 20.
    EXPECT_EQ(m.pen_x, 20);
    EXPECT_EQ(msg().alpha_flag, 1);
    EXPECT_EQ(pixel(msg(), 1, 3) >> 24, 255u) << "ink of the fake glyph";
    const LayerRecord& w0_record = *layer_of(w0());
    EXPECT_EQ(w0_record.changed, 1);
    EXPECT_EQ(w0_record.dirty_rect.x0, 10);
    // Drawing marks the parent W0 changed over the layer's span, x 10 to 109 inclusive, that is 10
    // + 100 - 1.
    EXPECT_EQ(w0_record.dirty_rect.x1, 109);
}

TEST_F(MessageDisplayTest, ChangingOrDeletingTheTargetDropsIt) {
    solid_layer("W0/other", 6, 0, 0, 10, 10, 0);
    ASSERT_EQ(set_message_layer(engine(), "msg", "message_settings"), 0);
    ASSERT_EQ(set_message_layer(engine(), "other", "message_settings"), 0);
    // Choosing another layer clears the mark on the one it replaces.
    EXPECT_EQ(msg().is_text_target, 0);
    delete_layer(engine(), *find_layer(engine(), "W0/other", LayerKind::image));
    EXPECT_FALSE(message_target(engine()).usable());

    MessageTextState& m = engine().message;
    m.show_all = true;
    append_character(m, sjis(u8"あ"));
    run_progression_step(engine());  // no layer: the text is cut, nothing breaks
    // With no usable target the character is still consumed, moving the index to 1.
    EXPECT_EQ(m.element_index, 1);
}

TEST_F(MessageDisplayTest, MissingLayerReports101250) {
    EXPECT_EQ(set_message_layer(engine(), "nowhere", "message_settings"), -1);
    EXPECT_EQ(engine().errors.last_number, 101250u);
    EXPECT_EQ(set_message_layer(engine(), "no_folder/x", "message_settings"), -1);
    // A folder that does not exist is reported as fatal.
    EXPECT_EQ(engine().errors.fatal_reported, true);
}

}  // namespace
}  // namespace nv
