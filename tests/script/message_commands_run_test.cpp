// Message and font commands run from scripts.
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "graphics/layer_tree.h"
#include "support/script_run.h"
#include "text/fake_fonts.h"

namespace nv {
namespace {

using test::ScriptRun;

// Builds the long literals the limit tests need; repeated('x', 100) gives a run of 100 bytes.
std::string repeated(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }

TEST(MessageCommandsRun, TextLimitIsCheckedBeforeAppending) {
    // The loop appends 81 × 100 = 8100 bytes. Then 90 more bytes reach 8190 and are accepted,
    // while 91 would reach 8191 and are refused. So the limit is 8190 bytes, and it is checked
    // against the total the append would make.
    for (const int extra : {90, 91}) {
        ScriptRun run("*SYSTEM_START\nloop 81\nmessage_text \"" + repeated('x', 100) + "\"\nend\nmessage_text \"" +
                      repeated('y', extra) + "\"\nend_engine\n");
        ASSERT_TRUE(run.compiled()) << run.compile_error();
        const MessageTextState& m = run.engine().message;
        if (extra == 90) {
            EXPECT_FALSE(run.failed()) << run.error();
            // Each one-byte character is one element, so the byte and element counts are both
            // 8190.
            EXPECT_EQ(m.byte_count, 8190);
            EXPECT_EQ(m.element_count, 8190);
            EXPECT_EQ(m.text_bytes().back(), 'y');
        } else {
            // The refused append fails the run with error 102000.
            EXPECT_EQ(run.error_number(), 102000u);
            EXPECT_EQ(m.byte_count, 8100) << "nothing of the refused text is appended";
        }
    }
}

// Every message's text stays until it is cleared: a scene that never clears it fills the text,
// and the report says how much is kept and what clears it; clearing after each message runs on.
TEST(MessageCommandsRun, FullTextReportPointsAtTheClearAndClearingAvoidsIt) {
    for (const bool clearing : {false, true}) {
        SCOPED_TRACE(clearing ? "cleared after each message" : "never cleared");
        // 34 bytes a message: the 241st would pass the limit.
        ScriptRun run(std::string("global int shown\n*SYSTEM_START\nmessage_settings end_click_wait=0\nloop 300\n"
                                  "「あいうえおかきくけこさしすせそ」\nshown += 1\n") +
                          (clearing ? "message_settings clear\n" : "") + "end\nend_engine\n",
                      400);
        ASSERT_TRUE(run.compiled()) << run.compile_error();
        if (clearing) {
            EXPECT_FALSE(run.failed()) << run.error();
            EXPECT_EQ(run.integer("shown"), 300);
            continue;
        }
        EXPECT_EQ(run.error_number(), 102000u);
        // The 241st message fails before its shown += 1 runs, so the count stops at 240.
        EXPECT_EQ(run.integer("shown"), 240);
        // The report gives the bytes already kept, which is the same 240 × 34.
        EXPECT_NE(run.error().find("いま 8160 バイト"), std::string::npos) << run.error();
        EXPECT_NE(run.error().find("message_settings clear を書いてください"), std::string::npos) << run.error();
    }
}

// -42 is written as "-42" and 1.5 as "1.500000". The tab in "a\tb" becomes a space, and あ stays as
// its two bytes.
TEST(MessageCommandsRun, ValuesAreFormattedAndControlBytesBecomeSpaces) {
    ScriptRun run(
        "global int n = -42\nglobal real r = 1.5\nglobal str s = \"a\\tb\"\n"
        "*SYSTEM_START\nmessage_value n\nmessage_value r\nmessage_value s\nmessage_value \"あ\"\nend_engine\n");
    ASSERT_TRUE(run.compiled()) << run.compile_error();
    ASSERT_FALSE(run.failed()) << run.error();
    const MessageTextState& m = run.engine().message;
    EXPECT_EQ(m.text_bytes(), "-421.500000a b\x82\xa0");
    // Fourteen one-byte elements (3 + 8 + 3) are kind 1, and the one two-byte character is kind 2.
    EXPECT_EQ(m.kinds_text(), "111111111111112");
}

TEST(MessageCommandsRun, InactiveDisplayClearsTheTextWhenTheWaitEnds) {
    // The trailing 1 makes the constructor run a single frame, so the script stops at the
    // message's wait.
    ScriptRun run("global int done\n*SYSTEM_START\nmessage_settings display=0\n「あいう」\ndone = 1\nwait frames=5\nend_engine\n", 1);
    ASSERT_TRUE(run.compiled()) << run.compile_error();
    const MessageTextState& m = run.engine().message;
    // 「あいう」 is five two-byte characters, which makes 10 bytes and five kind-2 elements.
    EXPECT_EQ(m.text_bytes().size(), 10u) << "the message waits with its text, brackets included";
    EXPECT_EQ(m.kinds_text(), "22222E") << "no end elements while the display is inactive";
    EXPECT_TRUE(m.clear_request);
    EXPECT_EQ(run.integer("done"), 0);
    // The clear waits for the next frame, when the message wait ends, and it runs before done = 1
    // does.
    run.run_frames(1);
    EXPECT_EQ(m.byte_count, 0);
    EXPECT_EQ(m.element_count, 0);
    EXPECT_EQ(run.integer("done"), 1);
}

// While the display is active, click_wait yields the thread at once, so the settings after it on
// the line are not applied.
TEST(MessageCommandsRun, ClickWaitWithActiveDisplayYieldsAndSkipsTheRest) {
    ScriptRun run(
        "global int after\n*SYSTEM_START\n"
        "message_settings click_wait, new_line, clear, end_new_line=0\nafter = 1\nwait frames=5\nend_engine\n",
        1);
    ASSERT_TRUE(run.compiled()) << run.compile_error();
    const MessageTextState& m = run.engine().message;
    // Only the click-wait element is added; new_line and clear add nothing.
    EXPECT_EQ(m.kinds_text(), "C");
    // end_new_line keeps 1 because its =0 came after click_wait and was skipped.
    EXPECT_EQ(m.end_new_line, 1);
    EXPECT_EQ(run.integer("after"), 0) << "the thread yielded";
    run.run_frames(1);
    EXPECT_EQ(run.integer("after"), 1);
}

TEST(MessageCommandsRun, SettingsQueryAndMessageVariables) {
    ScriptRun run(
        "global int shown, delay_query, nl\nglobal str text, kinds\n*SYSTEM_START\n"
        "message_settings display=0, advance1=0, skip2=65, delay=40, end_new_line=0\n"
        "message_query display, dest=shown\nmessage_query end_new_line, dest=nl\n"
        "message_text \"abc\"\n"
        "message_kinds = \"2\"\n"
        "text = message_text\nkinds = message_kinds\n"
        "end_engine\n");
    ASSERT_TRUE(run.compiled()) << run.compile_error();
    ASSERT_FALSE(run.failed()) << run.error();
    const MessageTextState& m = run.engine().message;
    EXPECT_EQ(run.integer("shown"), 0);
    EXPECT_EQ(run.integer("nl"), 0);
    // advance1=0 stores no_input_code in the first advance slot instead of a key number.
    EXPECT_EQ(m.advance_inputs[0], no_input_code);
    EXPECT_EQ(m.skip_inputs[1], 65);
    // delay=40 is stored halved (20) for a one-byte character.
    EXPECT_EQ(m.delays[0], 20) << "a one-byte character waits half the delay";
    EXPECT_EQ(run.text("text"), "abc");
    EXPECT_EQ(run.text("kinds"), "2") << "written over the kinds with its terminator";
    // Assigning message_kinds rewrites the kinds bytes only, so element_count keeps the 3 from
    // "abc".
    EXPECT_EQ(m.element_count, 3) << "counts are not changed by the variable";
}

TEST(MessageCommandsRun, MessageIsShownInTheLayerItNames) {
    // Zero frames run at construction, so the fake fonts and the layer can be set up before the
    // script's first frame.
    ScriptRun run(
        "global int done\n*SYSTEM_START\n"
        "message_settings layer=\"msg\", end_click_wait=0, end_new_page=0\n「あ」\ndone = 1\nwait frames=5\nend_engine\n",
        0);
    ASSERT_TRUE(run.compiled()) << run.compile_error();
    test::FakeFontLog log;
    test::use_fake_fonts(run.engine(), {test::family("Fixed", true)}, log);
    // The layer is zeroed, so any nonzero alpha read later can only be ink the message drew.
    TreeNode* node = create_image_layer(run.engine(), "W0/msg", 1);
    ASSERT_NE(node, nullptr);
    LayerRecord& r = make_layer_record(*node);
    r.width = 200;
    r.height = 48;
    r.pixels = std::make_unique<CgBuffer>();
    ASSERT_EQ(allocate_cg_buffer(r.pixels.write(), 200, 48), 0);
    std::fill(r.pixels.write().pixels.begin(), r.pixels.write().pixels.end(), 0);

    run.run_frames(1);
    // The first frame only binds the layer as the message target; the message is still waiting.
    EXPECT_EQ(r.is_text_target, 1);
    EXPECT_EQ(run.integer("done"), 0) << "the thread waits for its message";
    run.run_frames(1);
    ASSERT_FALSE(run.failed()) << run.error();
    EXPECT_EQ(run.integer("done"), 1);
    EXPECT_EQ(run.engine().message.pen_y, 20) << "the message ended with a new line";
    EXPECT_EQ(r.alpha_flag, 1);
    // With four bytes a pixel, index 4 × 21 + 3 is the alpha byte of pixel 21 on row 3.
    EXPECT_EQ(r.pixels->row(3)[4 * 21 + 3], 255) << "the second character's ink";
}

class FontCommandsRun : public ::testing::Test {
protected:
    // Compiles the script, gives the engine fake fonts, then runs it.
    std::unique_ptr<ScriptRun> run(const std::string& body) {
        // The trailing 0 runs no frames at construction. Fonts are installed next, and then five
        // frames run, so every command sees the fake fonts.
        auto r = std::make_unique<ScriptRun>(
            "global int a, b, c, d, w1, w2, h, n, nj\nglobal str name\n*SYSTEM_START\n" + body + "end_engine\n", 0);
        EXPECT_TRUE(r->compiled()) << r->compile_error();
        // The list order gives the font numbers: Latin is 1 and IPAGothic is 2, as the face_number
        // and bounds tests rely on.
        test::use_fake_fonts(r->engine(), {test::family("Latin", false, false), test::family("IPAGothic", true)}, log);
        r->run_frames(5);
        return r;
    }
    test::FakeFontLog log;
};

TEST_F(FontCommandsRun, OperatorsTakeTheMessageStyleAsBaseAndClamp) {
    // size=30 then +=300 gives 330, clamped to 256. Subtracting 1000 clamps to 0. 10 × 3 is 30,
    // and /=0 leaves 30. Slot 2's +=1 starts from the message style's 30, giving 31.
    auto r = run(
        "font_set size=30\nfont_set size+=300\ntext_info size, dest=a\n"
        "font_set size-=1000\ntext_info size, dest=b\n"
        "font_set size=10\nfont_set size*=3\nfont_set size/=0\ntext_info size, dest=c\n"
        "font_set slot=2, size+=1, color=0x123456\ntext_info size, dest=d\n");
    ASSERT_FALSE(r->failed()) << r->error();
    EXPECT_EQ(r->integer("a"), 256);
    EXPECT_EQ(r->integer("b"), 0);
    EXPECT_EQ(r->integer("c"), 30);
    EXPECT_EQ(r->integer("d"), 30) << "only slot 0 is mirrored into the message style";
    const TextState& t = r->engine().text;
    EXPECT_EQ(t.slots[2].size, 31);
    EXPECT_EQ(t.slots[2].colour1, 0x123456);
    EXPECT_EQ(t.current_slot, 0);
    EXPECT_EQ(r->engine().message.current_size, 30);
}

// font=1 is the Latin family, made with its Japanese flag false, so non_japanese reads 1.
TEST_F(FontCommandsRun, FacesAndTextInformation) {
    auto r = run(
        "text_info font_count, dest=n\ntext_info face_name, dest=name\ntext_info non_japanese, font=1, dest=nj\n"
        "text_info char_width, text=\"A\", dest=w1\ntext_info char_width, text=\"あい\", dest=w2\n"
        "text_info char_height, text=\"A\", dest=h\n"
        "font_set face_number=1\ntext_info face_name, dest=name\n");
    ASSERT_FALSE(r->failed()) << r->error();
    EXPECT_EQ(r->integer("n"), 2);
    EXPECT_EQ(r->integer("nj"), 1);
    EXPECT_EQ(r->integer("w1"), 10) << "the default face (IPAGothic) has a fixed pitch";
    // char_width measures only the first character of the text: あ is 20, twice the 10 of A.
    EXPECT_EQ(r->integer("w2"), 20) << "the first character only";
    EXPECT_EQ(r->integer("h"), 20);
    EXPECT_EQ(r->text("name"), "Latin");
}

TEST_F(FontCommandsRun, FontNumbersOutsideTheListFail) {
    // Each case pairs a script line with the error number it must end with.
    const struct {
        const char* body;
        std::uint32_t error;
    } cases[] = {{"font_set face_number=0\n", 101010},
                 {"font_set face_number=3\n", 101240},
                 {"text_info face_name, font=0, dest=name\n", 101010},
                 {"text_info non_japanese, font=3, dest=nj\n", 101240}};
    for (const auto& c : cases) {
        auto r = run(c.body);
        EXPECT_TRUE(r->failed()) << c.body;
        EXPECT_EQ(r->error_number(), c.error) << c.body;
    }
}

}  // namespace
}  // namespace nv
