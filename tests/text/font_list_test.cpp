// The font list, default faces, glyph rendering and measuring, with fake fonts.
#include <gtest/gtest.h>

#include "engine/error_texts.h"
#include "graphics/cg_buffer.h"
#include "support/test_engine.h"
#include "text/draw_character.h"
#include "text/glyph_render.h"
#include "text/text_target.h"
#include "fake_fonts.h"

namespace nv {
namespace {

// Gives the sjis bytes of a UTF-8 literal, the form in which these tests pass Japanese face names.
std::string s(std::u8string_view utf8) { return std::string(sjis(utf8)); }

class FontListTest : public ::testing::Test {
protected:
    FontListTest() { t.engine().errors.shown = true; }
    Engine& engine() { return t.engine(); }
    test::TestEngine t;
    test::FakeFontLog log;
};

TEST_F(FontListTest, DefaultFaceIsTheFirstStandardFaceInstalled) {
    test::use_fake_fonts(engine(), {test::family("Latin", false, false), test::family(s(u8"ＭＳ 明朝"), true),
                                    test::family(s(u8"標準ゴシック"), true)},
                         log);
    // Face 2 is the gothic family, chosen for every slot although the mincho family at 1 is listed
    // earlier.
    for (const FontSlot& slot : engine().text.slots) EXPECT_EQ(slot.face, 2);
    // non_japanese follows the family's japanese argument: false for "Latin", true for the mincho
    // family.
    EXPECT_EQ(engine().text.fonts[0].non_japanese, 1);
    EXPECT_EQ(engine().text.fonts[1].non_japanese, 0);
}

TEST_F(FontListTest, StandardNamesMapToInstalledEquivalents) {
    test::use_fake_fonts(engine(), {test::family("DejaVu Sans", false, false), test::family("IPAMincho", true),
                                    test::family("IPAGothic", true)},
                         log);
    EXPECT_EQ(engine().text.slots[0].face, 2) << "the gothic name comes first";
    EXPECT_EQ(find_face(engine().text, s(u8"ＭＳ 明朝")), 1);
    EXPECT_EQ(find_face(engine().text, s(u8"ＭＳ Ｐゴシック")), 2) << "no IPAPGothic: IPAGothic";
    EXPECT_EQ(find_face(engine().text, "Missing"), -1);

    test::FakeFontLog other;
    test::TestEngine bare;
    test::use_fake_fonts(bare.engine(), {test::family("DejaVu Sans", false, false)}, other);
    // A second engine with its own log, so its single non-Japanese family leaves the fixture's
    // state alone.
    EXPECT_EQ(bare.engine().text.slots[3].face, 0) << "nothing Japanese: the first family";
}

TEST_F(FontListTest, MeasureRulesByPitch) {
    test::use_fake_fonts(engine(), {test::family("Fixed", true), test::family("Proportional", false)}, log);
    TextState& text = engine().text;
    text.current().face = 0;
    // Fixed pitch at size 20: a one-byte character advances half the size, 10, and a two-byte one
    // the full 20.
    EXPECT_EQ(render_character(engine(), "A", 20, 20, 0, 1).width, 10);
    EXPECT_EQ(render_character(engine(), s(u8"あ"), 20, 20, 0, 1).width, 20);
    EXPECT_EQ(render_character(engine(), "A", 20, 22, 0, 1).height, 22);

    text.current().face = 1;
    EXPECT_EQ(render_character(engine(), " ", 20, 20, 0, 1).width, 4) << "no ink: X = 0";
    EXPECT_EQ(render_character(engine(), " ", 4, 20, 0, 1).width, 4);
    // The fake box reaches column 11 and starts at row 8 of a 128-pixel bitmap.
    const GlyphMeasure m = render_character(engine(), "A", 20, 40, 0, 1);
    // Proportional width is the last inked column over 4 plus 4: the box covers columns 0 to 11,
    // and 11 / 4 is 2 in integer division, giving 6.
    EXPECT_EQ(m.width, 11 / 4 + 4);
    // The height runs from the first inked row to the bitmap's bottom, (128 - 8) / 4 + 4 = 34, not
    // the 40 asked for.
    EXPECT_EQ(m.height, (128 - 8) / 4 + 4);
    log.ink_width = 200;
    EXPECT_EQ(render_character(engine(), "A", 20, 20, 0, 1).width, 20) << "capped at the size";
}

TEST_F(FontListTest, GlyphFontIsMadeAgainOnlyWhenItsKeyChanges) {
    test::use_fake_fonts(engine(), {test::family("Fixed", true)}, log);
    // Same size, height and flags, so the second character reuses the font opened for the first.
    render_character(engine(), "A", 20, 20, 0, 1);
    render_character(engine(), "B", 20, 20, 0, 1);
    EXPECT_EQ(log.fonts_made, 1);
    EXPECT_EQ(log.last_height, 80) << "anti-aliased: four times the size";
    // Turning the last argument from 1 to 0 opens a new font at the size itself, 20.
    render_character(engine(), "B", 20, 20, 0, 0);
    EXPECT_EQ(log.fonts_made, 2);
    EXPECT_EQ(log.last_height, 20);
    // Changing the argument before last, then the height, each opens another font, bringing the
    // count to 4.
    render_character(engine(), "B", 20, 20, 1, 0);
    render_character(engine(), "B", 20, 21, 1, 0);
    EXPECT_EQ(log.fonts_made, 4);
}

TEST_F(FontListTest, FontThatCannotBeMadeReports102040AndMeasuresNothing) {
    test::use_fake_fonts(engine(), {test::family("Fixed", true)}, log);
    log.fail_open = true;
    const GlyphMeasure m = render_character(engine(), "A", 20, 20, 0, 1);
    // With no font, width 0 and a null glyph come back and error 102040 is recorded instead of
    // anything being drawn.
    EXPECT_EQ(m.width, 0);
    EXPECT_EQ(m.glyph, nullptr);
    EXPECT_EQ(engine().errors.last_number, 102040u);
}

TEST_F(FontListTest, EdgedGlyphIsCopiedNineTimesAndCrossingTheEdgeStillAdvances) {
    test::use_fake_fonts(engine(), {test::family("Fixed", true)}, log);
    CgBuffer b;
    allocate_cg_buffer(b, 40, 40);
    std::fill(b.pixels.begin(), b.pixels.end(), 0);
    std::uint8_t alpha_flag = 0;
    const TextTarget target{&b, &alpha_flag, nullptr};
    GlyphStyle style;
    style.antialias = 0;
    style.blend = 1;
    log.ink_width = 1;  // one inked column (x = 0), rows 8..23
    // The one-byte character advances 10 at size 20, and drawing sets the target's alpha flag to
    // 1.
    EXPECT_EQ(draw_character(engine(), "A", style, 2, 10, 10, target), 10);
    EXPECT_EQ(alpha_flag, 1);
    // Column 0 of the cell copied at x offsets +2, 0, -2.
    for (int x = 0; x < 20; ++x) EXPECT_EQ(b.row(20)[4 * x + 3], (x == 8 || x == 10 || x == 12) ? 0xFF : 0) << x;

    // A 20-pixel cell from x 25 would end at 45, past the 40-pixel buffer, so nothing is drawn,
    // yet the advance is still 10.
    EXPECT_EQ(draw_character(engine(), "A", style, 0, 25, 0, target), 10) << "crosses the right edge";
    EXPECT_EQ(b.row(10)[4 * 25 + 3], 0);
}

}  // namespace
}  // namespace nv
