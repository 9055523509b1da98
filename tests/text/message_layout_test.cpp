// Laying message text out in a 100 x 100 layer with 20-pixel characters of a fixed-pitch face.
#include "text/message_layout.h"

#include <gtest/gtest.h>

#include "engine/error_texts.h"
#include "graphics/cg_buffer.h"
#include "host/encoding.h"
#include "support/test_engine.h"
#include "text/message_text.h"
#include "text/text_target.h"
#include "fake_fonts.h"

namespace nv {
namespace {

// Each test lays out into a 100 x 100 page cleared to zero, with the fake fixed-pitch font, so
// full-width characters are 20 pixels and one-byte ones 10.
class MessageLayoutTest : public ::testing::Test {
protected:
    MessageLayoutTest() {
        engine().errors.shown = true;
        test::use_fake_fonts(engine(), {test::family("Fixed", true)}, log);
        allocate_cg_buffer(page, 100, 100);
        std::fill(page.pixels.begin(), page.pixels.end(), 0);
    }
    Engine& engine() { return t.engine(); }
    MessageTextState& m() { return engine().message; }
    // Built afresh on each call from the page and alpha_flag, so every step sees the fixture's
    // current state.
    TextTarget target() { return {&page, &alpha_flag, nullptr}; }

    // Appends the characters of a UTF-8 text.
    void add(std::u8string_view utf8) {
        const std::string bytes(sjis(utf8));
        for (std::size_t i = 0; i < bytes.size();) {
            // A lead byte starts a two-byte character; each character becomes one element.
            const std::size_t n = host::is_sjis_lead(static_cast<std::uint8_t>(bytes[i])) ? 2 : 1;
            append_character(m(), std::string_view(bytes).substr(i, n));
            i += n;
        }
        terminate_message(m());
    }
    void step() { run_progression_step(engine(), target()); }
    void wait_ms(std::uint32_t ms) { t.host().sleep_ms(ms); }

    test::TestEngine t;
    test::FakeFontLog log;
    CgBuffer page;
    std::uint8_t alpha_flag = 0;
};

// Each case starts from an empty message at the given pen position; "draw" cases leave
// byte_position at 0 for the caller to draw, while "handled" ones consume the bytes themselves, 2
// for one character and 4 for the pair.
TEST_F(MessageLayoutTest, LineCheckCases) {
    const struct Case {
        std::u8string_view text;
        int x, y;
        LineCheck result;
        int x_after, y_after, bytes_after;
        const char* what;
    } cases[] = {
        {u8"あ", 60, 0, LineCheck::draw, 0, 20, 0, "the last cell that fits: to the next line"},
        {u8"。", 60, 0, LineCheck::handled, 80, 0, 2, "closing punctuation hangs on this line"},
        {u8"A", 60, 0, LineCheck::draw, 0, 20, 0, "a one-byte last character moves on"},
        {u8"「", 20, 0, LineCheck::draw, 0, 20, 0, "an opening bracket with three cells left moves on"},
        {u8"あ", 20, 0, LineCheck::draw, 20, 0, 0, "other characters stay"},
        {u8"！？", 40, 0, LineCheck::handled, 80, 0, 4, "the pair is kept together"},
        {u8"！あ", 40, 0, LineCheck::draw, 40, 0, 0, "without its partner the mark is plain"},
        {u8"あ", 80, 0, LineCheck::draw, 0, 20, 0, "no room: new line"},
        {u8"あ", 0, 78, LineCheck::handled, 0, 78, 2, "no room below: page full"},
        {u8"あ", 80, 60, LineCheck::handled, 0, 80, 2, "the new line has no room: page full"},
    };
    for (const Case& c : cases) {
        // Setting clear_request before clear_message discards the message left by the previous
        // case.
        m().clear_request = true;
        clear_message(m());
        add(c.text);
        m().pen_x = c.x;
        m().pen_y = c.y;
        EXPECT_EQ(check_line(engine(), target(), 0), c.result) << c.what;
        EXPECT_EQ(m().pen_x, c.x_after) << c.what;
        EXPECT_EQ(m().pen_y, c.y_after) << c.what;
        EXPECT_EQ(m().byte_position, c.bytes_after) << c.what;
    }
}

TEST_F(MessageLayoutTest, PairConsumesBothElementsAndDrawsBoth) {
    add(u8"！？あ");
    m().pen_x = 40;
    m().show_all = true;
    step();
    // "！" and "？" are drawn together at x 40 and 60 as two elements, then "あ" on the next line, so
    // three elements and 6 bytes are used and the pen ends at x 20.
    EXPECT_EQ(m().element_index, 3);
    EXPECT_EQ(m().byte_position, 6);
    EXPECT_EQ(m().pen_x, 20) << "the third character starts the next line";
    EXPECT_EQ(m().pen_y, 20);
    EXPECT_EQ(alpha_flag, 1);
}

TEST_F(MessageLayoutTest, SlowFrameCatchesUpByTheDelays) {
    m().character_delay = 50;
    add(u8"あいうえおかき");
    step();
    EXPECT_EQ(m().element_index, 1) << "the first character shows at once";
    wait_ms(49);
    step();
    EXPECT_EQ(m().element_index, 1);
    wait_ms(171);  // a slow frame: 220 ms since the first character
    step();
    // With a 50 ms delay, 220 ms after the first character the ones due at 50, 100, 150 and 200 ms
    // all show, taking the index from 1 to 5, and the character clock stops at 200.
    EXPECT_EQ(m().element_index, 5) << "four characters in one step";
    wait_ms(30);
    // From 200 the next character is due at 250, which 30 ms more reaches; a clock moved to 220
    // would wait until 270.
    step();
    EXPECT_EQ(m().element_index, 6) << "the clock moved by the delays, not to now";
}

TEST_F(MessageLayoutTest, ClickWaitHoldsAndTheNextDelayCountsFromTheClick) {
    m().character_delay = 50;
    add(u8"あ");
    append_control_element(m(), message_element::click_wait, true);
    add(u8"い");
    step();
    wait_ms(500);
    step();
    EXPECT_TRUE(m().click_wait);
    EXPECT_EQ(m().element_index, 1);
    // The click, as the message progress step handles it.
    m().click_wait = false;
    m().timing_restart = true;
    ++m().element_index;
    // After the restart "い" shows 50 ms from this step rather than at once: the index holds at 2
    // after 49 ms and moves on after 50.
    step();
    wait_ms(49);
    step();
    EXPECT_EQ(m().element_index, 2);
    wait_ms(1);
    step();
    EXPECT_EQ(m().element_index, 3);
    // Passing the click wait does not turn on show_all.
    EXPECT_FALSE(m().show_all);
}

TEST_F(MessageLayoutTest, PagesLinesAndUnknownKinds) {
    m().show_all = true;
    add(u8"あい");
    append_control_element(m(), message_element::new_line, true);
    add(u8"う");
    step();
    EXPECT_EQ(m().pen_x, 20);
    EXPECT_EQ(m().pen_y, 20);
    EXPECT_EQ(page.row(3)[4 * 1 + 3], 255) << "the first character was drawn";
    // Row 23 is row 3 of the second line, 20 pixels lower.
    EXPECT_EQ(page.row(23)[4 * 1 + 3], 255) << "the third one on the second line";

    append_control_element(m(), message_element::new_page_alt, true);
    step();
    EXPECT_EQ(m().pen_x, 0);
    EXPECT_EQ(m().pen_y, 0);
    // new_page_alt clears the whole page and returns the pen to the origin.
    EXPECT_TRUE(std::all_of(page.pixels.begin(), page.pixels.end(), [](std::uint8_t b) { return b == 0; }));

    append_control_element(m(), 'Z', true);
    const int index = m().element_index;
    step();
    EXPECT_EQ(engine().errors.last_number, 900010u);
    EXPECT_EQ(m().element_index, index) << "the unknown element stays current";
}

TEST_F(MessageLayoutTest, TextCutAtAFullPageDrawsNothingMore) {
    m().show_all = true;
    // At y 78 there is no room below for a 20-pixel line, the page-full case of the line check, so
    // the rest of the message, new page included, is cut.
    m().pen_y = 78;
    add(u8"あい");
    append_control_element(m(), message_element::new_page, true);
    add(u8"う");
    step();
    EXPECT_EQ(m().element_index, m().element_count);
    EXPECT_EQ(m().byte_position, m().byte_count);
    EXPECT_EQ(m().pen_x, 0) << "after the cut, the page's last character is not drawn";
}

}  // namespace
}  // namespace nv
