// The engine's own dialogs apart from any window: the face they are drawn with, how their text
// is wrapped, which answer each key and click gives, and what they paint.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "host/dialogs/dialog.h"
#include "host/dialogs/dialog_font.h"
#include "host/dialogs/standard_dialogs.h"
#include "host/encoding.h"

namespace nv::host {
namespace {

// u8 literals hold char8_t, so the bytes are viewed as char before being converted to Shift JIS.
std::string sjis(std::u8string_view utf8) {
    return utf8_to_sjis(std::string_view(reinterpret_cast<const char*>(utf8.data()), utf8.size()));
}

// Draws every character but a space as a box; gives no advances, so one-byte characters are
// half the text height wide and two-byte ones the full height.
class BoxFont final : public GlyphFont {
public:
    // Clears the bits of rows 8 to 47 and columns 4 to 19 in a 1-bit bitmap. Each row is side / 8
    // bytes, and the bits run from the high bit down. A space leaves the bitmap untouched.
    void draw(std::string_view character, std::uint8_t* bits, int side) override {
        if (character == " ") return;
        for (int y = 8; y < 48 && y < side; ++y) {
            for (int x = 4; x < 20; ++x) bits[y * (side / 8) + x / 8] &= static_cast<std::uint8_t>(~(0x80 >> (x % 8)));
        }
    }
};

// families() gives whatever the test listed. open() records every name it is asked for, in order,
// then fails for names marked unopenable and gives a BoxFont for the rest.
class FakeFonts final : public FontRasteriser {
public:
    std::vector<FontFamily> listed;
    std::set<std::string> unopenable;
    std::vector<std::string> opened;

    std::vector<FontFamily> families() override { return listed; }
    std::unique_ptr<GlyphFont> open(std::string_view name, int, bool) override {
        opened.emplace_back(name);
        if (unopenable.count(std::string(name)) != 0) return nullptr;
        return std::make_unique<BoxFont>();
    }
};

FontFamily family(std::string name, bool japanese) {
    FontFamily f;
    f.name = std::move(name);
    f.japanese = japanese;
    return f;
}

constexpr int text_height = 16;  // with BoxFont: 8 pixels a one-byte character, 16 a two-byte one

// The rasteriser is static, so it lives past each call, for as long as any font opened from it.
// Each call lists the single Japanese family "Box" again.
std::unique_ptr<DialogFont> box_font() {
    static FakeFonts fonts;
    fonts.listed = {family("Box", true)};
    return DialogFont::open(fonts, text_height);
}

TEST(DialogFont, PrefersAJapaneseGothicFaceThenAnyJapaneseFaceThenAnyFace) {
    struct Case {
        std::vector<FontFamily> listed;
        std::set<std::string> unopenable;
        std::string chosen;  // empty: no font at all
    } cases[] = {
        {{family("DejaVu Sans", false), family("Some Mincho", true), family("IPAGothic", true), family("IPAPGothic", true)},
         {}, "IPAPGothic"},
        {{family("DejaVu Sans", false), family("Some Mincho", true), family("Noto Sans CJK JP", true)}, {}, "Noto Sans CJK JP"},
        {{family("DejaVu Sans", false), family("Some Mincho", true)}, {}, "Some Mincho"},
        {{family("DejaVu Sans", false), family("Some Mincho", true)}, {"Some Mincho"}, "DejaVu Sans"},
        {{family("IPAGothic", true), family("Other", true)}, {"IPAGothic"}, "Other"},
        {{family("DejaVu Sans", false)}, {"DejaVu Sans"}, ""},
        {{}, {}, ""},
    };
    // The last name opened must be the chosen face. Faces tried before it may have failed to open.
    for (const Case& c : cases) {
        FakeFonts fonts;
        fonts.listed = c.listed;
        fonts.unopenable = c.unopenable;
        const std::unique_ptr<DialogFont> font = DialogFont::open(fonts, text_height);
        SCOPED_TRACE(c.chosen);
        if (c.chosen.empty()) {
            EXPECT_EQ(font, nullptr);
            continue;
        }
        ASSERT_NE(font, nullptr);
        ASSERT_FALSE(fonts.opened.empty());
        EXPECT_EQ(fonts.opened.back(), c.chosen);
    }
}

TEST(DialogFont, SplitsShiftJisAsCodePage932) {
    // あ, half-width katakana ｱ (one byte), A, then a lead byte cut off at the end.
    const std::vector<std::string_view> chars = sjis_characters("\x82\xA0\xB1" "A\x82");
    const std::vector<std::string_view> expected = {"\x82\xA0", "\xB1", "A", "\x82"};
    EXPECT_EQ(chars, expected);
}

// With BoxFont, one-byte characters are 8 pixels wide and two-byte ones 16. So "hello world" is
// exactly 88 and fits a width of 88 but not of 80, "abcde" fills 40, and three kana fill 48.
TEST(DialogFont, WrapsAtLineBreaksAtSpacesAndWhereALineIsFull) {
    const std::unique_ptr<DialogFont> font = box_font();
    ASSERT_NE(font, nullptr);
    const struct {
        std::string text;
        int width;
        std::vector<std::string> lines;
    } cases[] = {
        {"ab\ncd", 100, {"ab", "cd"}},
        {"a\r\nb", 100, {"a", "b"}},
        {"a\n\nb", 100, {"a", "", "b"}},
        {"", 100, {""}},
        {"hello world foo", 88, {"hello world", "foo"}},
        {"hello world foo", 80, {"hello", "world foo"}},
        {"abcdefghij", 40, {"abcde", "fghij"}},
        {sjis(u8"あいうえお"), 48, {sjis(u8"あいう"), sjis(u8"えお")}},
        // Closing punctuation stays on its line.
        {sjis(u8"あいう。えお"), 48, {sjis(u8"あいう。"), sjis(u8"えお")}},
        {sjis(u8"あいう、」えお"), 48, {sjis(u8"あいう、」"), sjis(u8"えお")}},
        // Narrower than one character: one character a line, never an empty one.
        {sjis(u8"あい"), 4, {sjis(u8"あ"), sjis(u8"い")}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(font->wrap(c.text, c.width), c.lines) << sjis_to_utf8(c.text) << " in " << c.width;
    }
    // One two-byte and one one-byte character: 16 + 8 = 24.
    EXPECT_EQ(font->width(sjis(u8"あa")), 24);
}

// ---- answers ----

struct Answered {
    MessageBoxButtons buttons;
    std::vector<std::string> captions;
    int dismissed;
};

TEST(MessageBox, EachKindHasItsButtonsAndItsAnswerWhenDismissed) {
    const std::unique_ptr<DialogFont> font = box_font();
    const Answered cases[] = {
        {MessageBoxButtons::ok, {"OK"}, 0},
        {MessageBoxButtons::ok_cancel, {"OK", "Cancel"}, 1},
        {MessageBoxButtons::yes_no, {"Yes", "No"}, 1},
        {MessageBoxButtons::yes_no_cancel, {"Yes", "No", "Cancel"}, 2},
    };
    // Every input gets a fresh dialog, because a dialog keeps its first answer.
    for (const Answered& c : cases) {
        SCOPED_TRACE(c.captions.back());
        std::vector<std::string> captions;
        Dialog probe = make_message_box(*font, "t", "text", c.buttons);
        for (const auto& w : probe.widgets()) {
            if (const auto* b = dynamic_cast<const Button*>(w.get())) captions.push_back(b->caption());
        }
        EXPECT_EQ(captions, c.captions);

        Dialog enter = make_message_box(*font, "t", "text", c.buttons);
        enter.key(DialogKey::enter);
        EXPECT_EQ(enter.answer(), 0) << "the first button is the default";

        Dialog escape = make_message_box(*font, "t", "text", c.buttons);
        escape.key(DialogKey::escape);
        // Escape gives the same answer as the close box: the index of the last button.
        EXPECT_EQ(escape.answer(), c.dismissed);

        Dialog closed = make_message_box(*font, "t", "text", c.buttons);
        closed.dismiss();
        EXPECT_EQ(closed.answer(), c.dismissed);
    }
}

TEST(MessageBox, KeysMoveTheFocusAndPressTheFocusedButton) {
    const std::unique_ptr<DialogFont> font = box_font();
    using K = DialogKey;
    const struct {
        std::vector<K> keys;
        std::optional<int> answer;
    } cases[] = {
        {{K::tab, K::enter}, 1},
        {{K::tab, K::tab, K::enter}, 2},
        {{K::tab, K::tab, K::tab, K::enter}, 0},   // round to the first
        {{K::back_tab, K::enter}, 2},              // back from the first to the last
        {{K::right, K::right, K::left, K::space}, 1},
        {{K::tab, K::up, K::down, K::page_down, K::home}, std::nullopt},  // scroll keys answer nothing
        {{K::escape, K::tab, K::enter}, 2},         // the first answer stays
    };
    // Focus starts on the first button. Tab and Back Tab wrap around the three buttons, and Enter
    // or Space presses the focused one.
    for (const auto& c : cases) {
        Dialog d = make_message_box(*font, "t", "text", MessageBoxButtons::yes_no_cancel);
        for (K k : c.keys) d.key(k);
        EXPECT_EQ(d.answer(), c.answer) << c.keys.size() << " keys";
    }
}

// The centre of the button with this caption.
std::pair<int, int> centre_of(const Dialog& d, const std::string& caption) {
    // Without the button, a failure is recorded and (-1, -1) is returned, a point outside the
    // dialog.
    for (const auto& w : d.widgets()) {
        const auto* b = dynamic_cast<const Button*>(w.get());
        if (b != nullptr && b->caption() == caption) return {b->area().x + b->area().width / 2, b->area().y + b->area().height / 2};
    }
    ADD_FAILURE() << "no button " << caption;
    return {-1, -1};
}

TEST(MessageBox, AClickCountsWhenReleasedOverTheButtonItPressed) {
    const std::unique_ptr<DialogFont> font = box_font();
    Dialog probe = make_message_box(*font, "t", "text", MessageBoxButtons::yes_no);
    const auto [yes_x, yes_y] = centre_of(probe, "Yes");
    const auto [no_x, no_y] = centre_of(probe, "No");
    const struct {
        int down_x, down_y, up_x, up_y;
        std::optional<int> answer;
    } cases[] = {
        {no_x, no_y, no_x, no_y, 1},
        {yes_x, yes_y, yes_x, yes_y, 0},
        {no_x, no_y, yes_x, yes_y, std::nullopt},  // slid off the button
        {20, 20, no_x, no_y, std::nullopt},        // pressed on the text
        {no_x, no_y, -1, -1, std::nullopt},        // let go outside the window
    };
    // An answer needs both the press and the release on the same button.
    for (const auto& c : cases) {
        Dialog d = make_message_box(*font, "t", "text", MessageBoxButtons::yes_no);
        d.mouse_down(c.down_x, c.down_y);
        d.mouse_up(c.up_x, c.up_y);
        EXPECT_EQ(d.answer(), c.answer) << c.down_x << "," << c.down_y << " to " << c.up_x << "," << c.up_y;
    }
}

TEST(ErrorDialog, TheEditButtonFollowsDebugMode) {
    const std::unique_ptr<DialogFont> font = box_font();
    using K = DialogKey;
    const struct {
        EditButton edit;
        std::vector<K> keys;
        bool click_edit;
        std::optional<int> answer;
    } cases[] = {
        {EditButton::hidden, {K::enter}, false, error_dialog_close},
        {EditButton::enabled, {K::enter}, false, error_dialog_edit},
        {EditButton::enabled, {K::escape}, false, error_dialog_close},
        {EditButton::enabled, {K::tab, K::enter}, false, error_dialog_close},
        {EditButton::enabled, {}, true, error_dialog_edit},
        {EditButton::disabled, {K::enter}, false, error_dialog_close},
        {EditButton::disabled, {K::tab, K::enter}, false, error_dialog_close},  // Tab skips it
        {EditButton::disabled, {}, true, std::nullopt},                           // a click does nothing
    };
    // Counts the Edit buttons: none when hidden, one when enabled or disabled.
    for (const auto& c : cases) {
        Dialog d = make_error_dialog(*font, "t", "text", c.edit);
        int edit_buttons = 0;
        for (const auto& w : d.widgets()) {
            if (const auto* b = dynamic_cast<const Button*>(w.get()); b != nullptr && b->caption() == "Edit") ++edit_buttons;
        }
        EXPECT_EQ(edit_buttons, c.edit == EditButton::hidden ? 0 : 1);
        for (K k : c.keys) d.key(k);
        // A full press and release at the centre of the Edit button.
        if (c.click_edit) {
            const auto [x, y] = centre_of(d, "Edit");
            d.mouse_down(x, y);
            d.mouse_up(x, y);
        }
        EXPECT_EQ(d.answer(), c.answer) << static_cast<int>(c.edit) << " " << c.keys.size() << " keys";
    }
}

TEST(ErrorDialog, ALongReportScrollsByKeysAndWheel) {
    const std::unique_ptr<DialogFont> font = box_font();
    std::string text;
    // 100 lines, each ending in a newline, then "last" without one, making 101 lines.
    for (int i = 0; i < 100; ++i) text += "line " + std::to_string(i) + "\n";
    text += "last";
    Dialog d = make_error_dialog(*font, "t", text, EditButton::hidden);
    const auto* box = dynamic_cast<const TextBox*>(d.widgets().front().get());
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->lines().size(), 101u);
    const int shown = box->visible_lines();
    EXPECT_LT(shown, 101);
    EXPECT_LE(d.height(), 600) << "the dialog stays on a small screen";
    using K = DialogKey;
    // End shows the last page: the first visible line is 101 - shown.
    d.key(K::end);
    EXPECT_EQ(box->first_visible_line(), 101 - shown);
    d.key(K::down);
    EXPECT_EQ(box->first_visible_line(), 101 - shown) << "not past the end";
    d.key(K::home);
    EXPECT_EQ(box->first_visible_line(), 0);
    d.key(K::up);
    EXPECT_EQ(box->first_visible_line(), 0);
    // One wheel step of -1 moves the view three lines down.
    d.wheel(30, 30, -1);  // towards the player: further down
    EXPECT_EQ(box->first_visible_line(), 3);
    // Page Down moves one line less than a page, so the last line seen stays in view.
    d.key(K::page_down);
    EXPECT_EQ(box->first_visible_line(), 3 + shown - 1);
    EXPECT_FALSE(d.answer().has_value());
}

TEST(Dialog, WithoutADismissAnswerOnlyAButtonOrTheEngineEndingClosesIt) {
    const std::unique_ptr<DialogFont> font = box_font();
    Dialog d = make_message_box(*font, "t", "text", MessageBoxButtons::ok);
    // With no dismiss answer, neither Escape nor the close box ends the dialog. force_close ends
    // it without any answer.
    d.set_dismiss_answer(std::nullopt);
    d.key(DialogKey::escape);
    d.dismiss();
    EXPECT_FALSE(d.closed());
    d.force_close();
    EXPECT_TRUE(d.closed());
    EXPECT_FALSE(d.answer().has_value());
}

// ---- painting with the system's fonts ----

std::unique_ptr<FontRasteriser>& system_fonts() {
    // Made once, on first use, and shared by every test that paints with the system's fonts.
    static std::unique_ptr<FontRasteriser> fonts = make_system_font_rasteriser();
    return fonts;
}

// True when any family the system lists is flagged Japanese. Without one, the painting tests are
// skipped.
bool japanese_face_installed() {
    for (const FontFamily& f : system_fonts()->families()) {
        if (f.japanese) return true;
    }
    return false;
}

// The text-coloured pixels of a cell of the canvas, as a string of 0/1 for comparisons.
std::string ink_pattern(const Canvas& canvas, const Rect& cell) {
    std::string pattern;
    for (int y = cell.y; y < cell.bottom(); ++y) {
        // A pixel counts as ink when its low byte is below 0x80. The pattern is read row by row,
        // so two equal strings for cells of the same size mean the same shape.
        for (int x = cell.x; x < cell.right(); ++x) pattern += (canvas.pixel(x, y) & 0xFF) < 0x80 ? '1' : '0';
    }
    return pattern;
}

TEST(DialogFont, DrawsEveryJapaneseCharacterWithItsOwnGlyph) {
    if (!japanese_face_installed()) GTEST_SKIP() << "no font covering Japanese is installed";
    std::unique_ptr<DialogFont> font = DialogFont::open(*system_fonts(), dialog_text_height);
    ASSERT_NE(font, nullptr);
    const std::string text = sjis(u8"日本語日?");
    // Five characters of which four are full width: not ten bytes' worth of marks.
    const int full = dialog_text_height;
    // Four full-width characters and one one-byte character. The bounds allow a little slack for
    // narrower glyphs, but not the width of ten bytes drawn separately.
    EXPECT_GE(font->width(text), 4 * full - 4);
    EXPECT_LE(font->width(text), 5 * full);

    Canvas canvas(200, 40);
    canvas.fill({0, 0, 200, 40}, 0xFFFFFF);
    font->draw(canvas, 0, 0, text, 0x000000, {0, 0, 200, 40});
    std::vector<std::string> cells;
    int pen = 0;
    // Each character's cell is as wide as the font measures it, starting where the previous one
    // ended, and 4 pixels taller than the text height.
    for (std::string_view c : sjis_characters(text)) {
        const int w = font->width(c);
        cells.push_back(ink_pattern(canvas, {pen, 0, w, dialog_text_height + 4}));
        pen += w;
    }
    // The fifth character, the one-byte '?', is not checked for ink.
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_GT(std::count(cells[i].begin(), cells[i].end(), '1'), 20) << "character " << i << " has ink";
    }
    EXPECT_EQ(cells[0], cells[3]) << "the same character draws the same";
    EXPECT_NE(cells[0], cells[1]);
    EXPECT_NE(cells[1], cells[2]);
    EXPECT_NE(cells[0], cells[2]);
}

TEST(ErrorDialog, PaintsItsReportInsideTheTextBoxAndMarksTheDefaultButton) {
    if (!japanese_face_installed()) GTEST_SKIP() << "no font covering Japanese is installed";
    std::unique_ptr<DialogFont> font = DialogFont::open(*system_fonts(), dialog_text_height);
    ASSERT_NE(font, nullptr);
    Dialog d = make_error_dialog(*font, "NERIVO Debug Info.", sjis(u8"[内容]\n\nファイルが存在しません。"),
                                 EditButton::disabled);
    Canvas canvas(d.width(), d.height());
    d.paint(canvas, *font);
    // The first widget is the text box. Dark pixels inside it, one pixel in from its edge, count
    // as the report. Dark pixels outside every control count as stray.
    const Rect box = d.widgets().front()->area();
    int ink_in_box = 0;
    int stray = 0;
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            // Here a pixel counts as dark below 0x60, a stricter threshold than ink_pattern's
            // 0x80.
            const bool dark = (canvas.pixel(x, y) & 0xFF) < 0x60;
            if (!dark) continue;
            if (box.inset(1).contains(x, y)) {
                ++ink_in_box;
            } else if (std::none_of(d.widgets().begin() + 1, d.widgets().end(),
                                    [&](const auto& w) { return w->area().contains(x, y); })) {
                ++stray;
            }
        }
    }
    EXPECT_GT(ink_in_box, 200);
    EXPECT_EQ(stray, 0) << "nothing dark outside the controls";
    // Close is the default: drawn with the accent border; the disabled Edit is not.
    for (const auto& w : d.widgets()) {
        const auto* b = dynamic_cast<const Button*>(w.get());
        if (b == nullptr) continue;
        // A button counts as marked when the pixel on its left edge, halfway down, is exactly the
        // accent colour.
        const bool accent = canvas.pixel(b->area().x, b->area().y + b->area().height / 2) == dialog_colours::accent;
        EXPECT_EQ(accent, b->caption() == "Close") << b->caption();
    }
}

TEST(InputDialog, TypingEditsTheFieldWithinItsLimitAndOnlyOkEndsIt) {
    auto font = box_font();
    InputDialogRequest request;
    request.caption = sjis(u8"名前");
    request.text = sjis(u8"名前を入れてください。");
    request.initial = "a";
    request.max_bytes = 6;
    Dialog dialog = make_input_dialog(*font, request);
    const TextField* field = input_dialog_field(dialog);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(dialog.focused(), field) << "the field has the focus";
    EXPECT_EQ(field->caret(), 1u);
    // "a" plus あ and い makes 5 bytes. う would make 7 and passes the 6-byte limit, and the tab is
    // dropped.
    dialog.text(sjis(u8"あい\tう"));  // a tab is no character of the field; the limit keeps "あい"
    EXPECT_EQ(field->value(), sjis(u8"aあい"));
    dialog.key(DialogKey::left);
    dialog.key(DialogKey::backspace);  // the whole two-byte character before the caret
    EXPECT_EQ(field->value(), sjis(u8"aい"));
    // Home, then "b", gives "baい". Delete then removes the "a" after the caret.
    dialog.key(DialogKey::home);
    dialog.text("b");
    dialog.key(DialogKey::delete_key);
    EXPECT_EQ(field->value(), sjis(u8"bい"));
    dialog.key(DialogKey::space);
    dialog.key(DialogKey::escape);
    dialog.dismiss();  // the window's close box
    EXPECT_FALSE(dialog.closed()) << "Escape, Space and the close box do not end it";
    dialog.key(DialogKey::enter);
    ASSERT_TRUE(dialog.closed());
    EXPECT_EQ(dialog.answer(), input_dialog_ok);
}

TEST(MessageBox, AScriptsBoxHasItsDefaultButtonAndItsMark) {
    auto font = box_font();
    // The style's second field names the default button, here the third.
    Dialog plain = make_message_box(*font, "", "text", MessageBoxStyle{MessageBoxButtons::yes_no_cancel, 2});
    plain.key(DialogKey::enter);
    EXPECT_EQ(plain.answer(), 2) << "Enter presses the default, the third button";
    Dialog marked = make_message_box(*font, "", "text",
                                     MessageBoxStyle{MessageBoxButtons::ok, 0, MessageBoxIcon::error});
    ASSERT_GE(marked.widgets().size(), 2u);
    // An icon adds a mark as the first widget, and the text follows it as the second.
    EXPECT_NE(dynamic_cast<const MessageMark*>(marked.widgets()[0].get()), nullptr);
    EXPECT_GE(marked.widgets()[1]->area().x, marked.widgets()[0]->area().right()) << "the text is right of the mark";
}

}  // namespace
}  // namespace nv::host
