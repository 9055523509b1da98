// Script menus run as whole scripts on the headless host: the menu tree and its commands, the
// menu sets built from it, the popup and the menu bar drawn by the engine and chosen from with
// scripted input, and the notification-area icon's state. The drawn menus are compared with the
// PNGs in tests/platform/golden (NERIVO_UPDATE_GOLDEN=1 rewrites them), drawn with a test face
// that looks the same on every machine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/engine.h"
#include "host/font_rasteriser.h"
#include "host/headless/png_writer.h"
#include "support/picture_files.h"
#include "support/script_run.h"

namespace nv {
namespace {

using test::RunSetup;
using test::ScriptRun;

// Every character as a block of 5 x 7 cells whose pattern comes from its code: a face that
// draws the same everywhere, with characters that tell apart.
class PatternGlyphs final : public host::GlyphFont {
public:
    explicit PatternGlyphs(int height) : height_(height) {}
    // Draws one character as a 5 x 7 grid of square cells into a one-bit bitmap whose rows are
    // side / 8 bytes, most significant bit first; each covered pixel has its bit cleared, and the
    // caller's other bits are left alone.
    void draw(std::string_view character, std::uint8_t* bits, int side) override {
        std::uint32_t code = 0;
        // Mixes every byte of the character, so multi-byte UTF-8 characters that share a first
        // byte still get different codes; "A" alone gives 65, "AB" gives 65 * 131 + 66 = 8581.
        for (char c : character) code = code * 131 + static_cast<std::uint8_t>(c);
        // Cells grow with the requested height: height 16 gives 2-pixel cells and a 10 x 14 glyph,
        // while anything under 16 falls back to 1-pixel cells.
        const int cell = std::max(1, height_ / 8);
        for (int row = 0; row < 7; ++row)
            for (int column = 0; column < 5; ++column) {
                const bool border = row == 0 || row == 6 || column == 0 || column == 4;
                // The outer ring of cells is always drawn; each of the 15 inner cells takes bit
                // (row * 3 + column) of the code, from bit 4 at row 1, column 1 up to bit 18, so
                // the modulo never wraps here.
                if (!border && ((code >> ((row * 3 + column) % 24)) & 1) == 0) continue;
                // Both loops stop at side, so a glyph whose cells reach past the bitmap is cut off
                // rather than written beyond it.
                for (int y = row * cell; y < (row + 1) * cell && y < side; ++y)
                    for (int x = column * cell; x < (column + 1) * cell && x < side; ++x)
                        bits[y * (side / 8) + x / 8] = static_cast<std::uint8_t>(bits[y * (side / 8) + x / 8] & ~(0x80 >> (x % 8)));
            }
    }

private:
    int height_;
};

class PatternFont final : public host::FontRasteriser {
public:
    // Listing a single family and ignoring the name and flag in open means any face the engine
    // asks for is drawn with the pattern glyphs.
    std::vector<host::FontFamily> families() override { return {{"Pattern", {}, true, false}}; }
    std::unique_ptr<host::GlyphFont> open(std::string_view, int height, bool) override {
        return std::make_unique<PatternGlyphs>(height);
    }
};

RunSetup menu_setup(const std::string& input = "") {
    RunSetup setup;
    // 160 x 120 matches the backdrop layer and grey.png, so the grey covers the whole screen.
    setup.screen_width = 160;
    setup.screen_height = 120;
    std::string error;
    // A bad input script is reported as a failure, but the setup is still returned and the run
    // goes ahead with whatever was parsed.
    EXPECT_TRUE(host::parse_input_script(input, setup.host.input, error)) << error;
    // Replacing the engine's rasteriser keeps the golden frames independent of the fonts installed
    // on the machine.
    setup.prepare = [](Engine& e) { e.text.rasteriser = std::make_unique<PatternFont>(); };
    return setup;
}

// A grey picture behind the menus, so that the golden frames show where they cover it.
std::string backdrop() {
    // A 160 x 120 parent layer "bg/" holds a child that shows grey.png.
    return "layer_create \"bg/\", width=160, height=120, order=1\n"
           "layer_create \"bg/grey\", file=\"grey.png\", order=1\n";
}

std::string grey_png() {
    std::vector<std::uint8_t> rgba;
    // Every pixel is stored as R 0x40, G 0x60, B 0x80, opaque; colour_at reads canvases blue byte
    // first, so this grey reads back as 0x406080.
    for (int i = 0; i < 160 * 120; ++i) rgba.insert(rgba.end(), {0x40, 0x60, 0x80, 0xFF});
    const std::vector<std::uint8_t> bytes = test::encode_rgba_png(160, 120, rgba);
    return std::string(bytes.begin(), bytes.end());
}

std::string menu_script(const std::string& body) {
    // The globals are what the tests read back; their starting values (r = -1, t = "keep", missing
    // = "x", gone = 5) show when a command left them untouched. The closing loop keeps the script
    // alive, so a run can go on frame after frame.
    return "global int r = -1\nglobal int q\nglobal str t = \"keep\"\nglobal int e1\nglobal int e2\nglobal int c1\n"
           "global str missing = \"x\"\nglobal int gone = 5\n*SYSTEM_START\n" + body +
           "\nloop\nwait frames=1\nend\n";
}

// Compares a canvas with its golden image.
void expect_golden(const host::WindowCanvas& canvas, const std::string& name) {
    // The goldens are read from the source tree, so rewriting them changes the files under version
    // control.
    const std::filesystem::path golden = std::filesystem::path(NERIVO_SOURCE_DIR) / "tests/platform/golden" / (name + ".png");
    ASSERT_GT(canvas.width(), 0);
    // Any value of the variable counts, even an empty one; the picture is then written over the
    // golden and the test is skipped, so the comparison cannot fail.
    if (std::getenv("NERIVO_UPDATE_GOLDEN") != nullptr) {
        // The row stride is width * 4 because the canvas holds four bytes per pixel.
        host::write_png(golden.string(), canvas.pixels().data(), canvas.width(), canvas.height(), canvas.width() * 4);
        GTEST_SKIP() << "rewrote " << golden << "; look at it, then run again without NERIVO_UPDATE_GOLDEN";
    }
    std::vector<std::uint8_t> want;
    int width = 0, height = 0;
    // An ASSERT inside this helper returns only from the helper; the calling test carries on after
    // a missing or unreadable golden.
    ASSERT_TRUE(host::read_png(golden.string(), want, width, height)) << golden;
    EXPECT_EQ(canvas.width(), width);
    EXPECT_EQ(canvas.height(), height);
    // Comparing the whole byte vectors also fails when the sizes differ, beside the separate width
    // and height checks.
    EXPECT_TRUE(canvas.pixels() == want) << name << " differs from " << golden;
}

std::uint32_t colour_at(const host::WindowCanvas& canvas, int x, int y) {
    // The offset is computed in size_t so it cannot overflow int; nothing checks the bounds, so
    // callers must keep x and y inside the canvas.
    const std::uint8_t* p = canvas.pixels().data() + (static_cast<std::size_t>(y) * canvas.width() + x) * 4;
    return static_cast<std::uint32_t>(p[2] << 16 | p[1] << 8 | p[0]);
}

ScriptRun run_menus(const std::string& body, const std::string& input, int frames) {
    RunSetup setup = menu_setup(input);
    // grey.png is given to the run as an in-memory file, the one the backdrop layer loads.
    setup.image_files = {{"grey.png", grey_png()}};
    // The backdrop comes before the body, so the grey layers exist before any menu is opened.
    return ScriptRun(menu_script(backdrop() + body), setup, frames);
}

TEST(PopupMenu, TheFileOpenExampleChoosesCommand100) {
    // The popup opens at the pointer (0, 0); its first item lies at rows 3 to 23.
    ScriptRun run = run_menus("menu_item \"file/\", \"File\", 1\n"
                              "menu_item \"file/open\", \"Open\", 1, command=100\n"
                              "popup_menu \"file/\", 1\n"
                              "q = 1\n"
                              "loop\n  if menu_command != 0\n    r = menu_command\n    break\n  end\n  wait frames=1\nend",
                              "at 4 move 20 12\nat 8 click 20 12\n", 6);
    ASSERT_TRUE(run.compiled()) << run.compile_error();
    EXPECT_FALSE(run.failed()) << run.error();
    // The run stops after frame 6, between the move at frame 4, which highlighted Open, and the
    // click at frame 8, so the popup is still open.
    EXPECT_TRUE(run.engine().menus.tracking.active);
    EXPECT_EQ(run.engine().menus.tracking.open.at(0).highlighted, 0);
    const host::WindowCanvas shown = run.host().canvas(0);
    // (100, 100) lies outside the popup, so it must still show the grey backdrop.
    EXPECT_EQ(colour_at(shown, 100, 100), 0x406080u) << "the game's picture around the menu";
    expect_golden(shown, "popup_menu");
    EXPECT_EQ(run.integer("r"), -1) << "the game waits while the menu is open";
    // These frames pass frame 8, so the click chooses Open and its command 100 reaches the
    // script's loop.
    run.run_frames(6);
    EXPECT_FALSE(run.engine().menus.tracking.active);
    EXPECT_EQ(run.integer("r"), 100);
    EXPECT_EQ(colour_at(run.host().canvas(0), 10, 10), 0x406080u) << "the frame is shown again without the menu";
}

TEST(PopupMenu, SeparatorsHiddenItemsChildlessFoldersAndSubmenus) {
    ScriptRun run = run_menus("menu_item \"p/\", \"P\", 1\n"
                              "menu_item \"p/a\", \"Alpha\", 1, command=1\n"
                              "menu_item \"p/sep\", \"\", 2, command=2\n"
                              "menu_item \"p/hidden\", \"Hidden\", 3, shown=0, command=3\n"
                              "menu_item \"p/empty/\", \"Empty\", 4, command=4\n"
                              "menu_item \"p/sub/\", \"Sub\", 5\n"
                              "menu_item \"p/sub/x\", \"X\", 1, enabled=0, checked=1, command=0x100000007\n"
                              "menu_item \"p/sub/y\", \"Y\", 2, checked=1, command=8\n"
                              "popup_menu \"p/\", 1\n"
                              "loop\n  if r != menu_command\n    r = menu_command\n  end\n  wait frames=1\nend",
                              "at 4 key cursordown\nat 6 key cursordown\nat 8 key cursordown\nat 10 key cursorright\n", 13);
    ASSERT_TRUE(run.compiled()) << run.compile_error();
    EXPECT_FALSE(run.failed()) << run.error();
    // Each menu set holds a hidden holder menu whose single item leads to the built popup as
    // submenu 1; submenus are then numbered in the order they are met.
    const auto& menus = run.engine().menus.sets[popup_set].menus;
    ASSERT_EQ(menus.size(), 3u) << "the holder, the popup and the submenu";
    ASSERT_EQ(menus[0].items.size(), 1u);
    EXPECT_EQ(menus[0].items[0].caption, "MENUSET");
    EXPECT_EQ(menus[0].items[0].command, 1u);
    EXPECT_EQ(menus[0].items[0].submenu, 1);
    const auto& popup = menus[1].items;
    // Five children are defined; leaving out the hidden one gives Alpha, the separator, Empty and
    // Sub.
    ASSERT_EQ(popup.size(), 4u) << "the hidden item is left out";
    EXPECT_EQ(popup[0].caption, "Alpha");
    EXPECT_TRUE(popup[1].separator);
    EXPECT_TRUE(popup[1].greyed) << "a separator is greyed";
    EXPECT_EQ(popup[2].submenu, -1) << "a folder without children is a plain item";
    EXPECT_EQ(popup[2].command, 4u);
    // Sub has children, so its items become menu 2.
    EXPECT_EQ(popup[3].submenu, 2);
    ASSERT_EQ(menus[2].items.size(), 2u);
    EXPECT_TRUE(menus[2].items[0].greyed);
    EXPECT_TRUE(menus[2].items[0].checked);
    // 0x100000007 is kept as its low 32 bits, 7.
    EXPECT_EQ(menus[2].items[0].command, 7u) << "the low 32 bits";
    // Down three times passes over the separator to Sub; Right opens it on its first item.
    const MenuTracking& t = run.engine().menus.tracking;
    ASSERT_EQ(t.open.size(), 2u);
    EXPECT_EQ(t.open[0].highlighted, 3);
    EXPECT_EQ(t.open[1].highlighted, 0);
    expect_golden(run.host().canvas(0), "popup_submenu");
}

TEST(PopupMenu, KeysChooseAndEscapeClosesWithNothing) {
    const struct {
        const char* name;
        const char* input;
        std::int64_t chosen;
    } cases[] = {
        {"Enter on a greyed item chooses nothing", "at 3 key cursordown\nat 5 key enter\nat 7 key escape\n", 0},
        {"Enter on an item", "at 3 key cursordown\nat 5 key cursordown\nat 7 key enter\n", 22},
        {"a press outside closes with nothing", "at 3 click 150 110\n", 0},
        {"a release without a move or press in the menu chooses nothing", "at 3 up right\nat 5 key escape\n", 0},
        {"the window losing the focus closes it with nothing", "at 3 focus out\nat 5 focus in\n", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // menu_command is set to 99 first, so a 0 in r shows that closing the popup reset it, not
        // that it was never set.
        ScriptRun run = run_menus("menu_item \"k/\", \"K\", 1\n"
                                  "menu_item \"k/a\", \"Grey\", 1, enabled=0, command=21\n"
                                  "menu_item \"k/b\", \"Two\", 2, command=22\n"
                                  "menu_command = 99\n"
                                  "popup_menu \"k/\", 1\n"
                                  "wait frames=1\nr = menu_command",
                                  c.input, 14);
        ASSERT_TRUE(run.compiled()) << run.compile_error();
        // Each case must close the popup within the 14 frames, whether or not something was
        // chosen.
        EXPECT_FALSE(run.engine().menus.tracking.active);
        EXPECT_EQ(run.integer("r"), c.chosen);
    }
}

TEST(MenuBar, DrawnInTheBandAndChosenFrom) {
    ScriptRun run = run_menus("menu_item \"bar/\", \"Bar\", 1\n"
                              "menu_item \"bar/file/\", \"File\", 1\n"
                              "menu_item \"bar/file/save\", \"Save\", 1, command=201\n"
                              "menu_item \"bar/file/quit\", \"Quit\", 2, command=202\n"
                              "menu_item \"bar/help\", \"Help\", 2, command=300\n"
                              "window_mode 0, menu=\"bar/\"\n"
                              "loop\n  if menu_command != 0\n    r = menu_command\n    menu_command = 0\n  end\n  wait frames=1\nend",
                              "at 3 click 10 -10\nat 6 move 20 30\n", 7);
    ASSERT_TRUE(run.compiled()) << run.compile_error();
    EXPECT_FALSE(run.failed()) << run.error();
    // Negative y clicks, such as (10, -10), land in this band above the client area.
    const host::WindowCanvas band = run.host().menu_band(0);
    EXPECT_EQ(band.width(), 160);
    // The band spans the 160-pixel screen width and is 20 pixels high.
    EXPECT_EQ(band.height(), 20);
    expect_golden(band, "menu_bar_band");
    // File's menu hangs below the bar, its second item (Quit) under the pointer.
    ASSERT_TRUE(run.engine().menus.tracking.active);
    // The click at x = 10 falls on File, bar item 0; the move to (20, 30) then puts Quit, item 1,
    // under the pointer.
    EXPECT_EQ(run.engine().menus.tracking.bar_item, 0);
    EXPECT_EQ(run.engine().menus.tracking.open.at(0).highlighted, 1);
    expect_golden(run.host().canvas(0), "menu_bar_open");
    run.run_frames(10);
}

TEST(MenuBar, ItemsAreChosenFromTheBarAndItsMenus) {
    const struct {
        const char* input;
        // 202 is Quit after opening File; 300 is Help, a bar item without children, chosen at
        // once; -1 means the outside click chose nothing, so the loop never stored a value.
        std::int64_t chosen;
    } cases[] = {
        {"at 3 click 10 -10\nat 6 click 20 30\n", 202},
        {"at 3 click 60 -10\n", 300},
        {"at 3 click 10 -10\nat 6 click 150 110\n", -1},
        {"at 3 key F10\nat 5 key cursordown\nat 7 key enter\n", 202},
        {"at 3 key F10\nat 5 key cursorright\nat 7 key enter\n", 300},
        {"at 3 key F10\nat 5 key cursorleft\nat 7 key enter\n", 400},  // the last menu, on its first item
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        ScriptRun run = run_menus("menu_item \"bar/\", \"Bar\", 1\n"
                                  "menu_item \"bar/file/\", \"File\", 1\n"
                                  "menu_item \"bar/file/save\", \"Save\", 1, command=201\n"
                                  "menu_item \"bar/file/quit\", \"Quit\", 2, command=202\n"
                                  "menu_item \"bar/help\", \"Help\", 2, command=300\n"
                                  "menu_item \"bar/view/\", \"View\", 3\n"
                                  "menu_item \"bar/view/zoom\", \"Zoom\", 1, command=400\n"
                                  "window_mode 0, menu=\"bar/\"\n"
                                  "loop\n  if menu_command != 0\n    r = menu_command\n    menu_command = 0\n  end\n  wait frames=1\nend",
                                  c.input, 14);
        ASSERT_TRUE(run.compiled()) << run.compile_error();
        EXPECT_EQ(run.integer("r"), c.chosen);
    }
}

TEST(MenuItem, KeysQueriesAndDeletion) {
    ScriptRun run(menu_script("menu_item \"a\", \"A\", 5, command=7\n"
                              "menu_item \"b\", \"B\", order -= 5\n"
                              "menu_query q, \"b\", order=1\n"
                              "menu_item \"a\", order += 3, caption=\"Changed\", enabled=0x10000\n"
                              "menu_query r, \"a\", order=1\n"
                              "menu_query t, \"a\", caption=1\n"
                              "menu_query e1, \"a\", enabled=1\n"
                              "menu_query c1, \"a\", caption=1, command=1\n"
                              "menu_query missing, \"none\", caption=1\n"
                              "menu_delete \"a\"\n"
                              "menu_query gone, \"a\", exists=1\n"
                              "menu_query e2, \"b\", exists=1, caption=1"),
                  2);
    ASSERT_TRUE(run.compiled()) << run.compile_error();
    EXPECT_FALSE(run.failed()) << run.error();
    EXPECT_EQ(run.integer("q"), 1) << "1 - 5 becomes 1";
    EXPECT_EQ(run.integer("r"), 8);
    EXPECT_EQ(run.text("t"), "Changed");
    EXPECT_EQ(run.integer("e1"), 0) << "the low 16 bits of 0x10000";
    EXPECT_EQ(run.integer("c1"), 7) << "the command id comes before the caption";
    EXPECT_EQ(run.text("missing"), "");
    EXPECT_EQ(run.integer("gone"), 0);
    EXPECT_EQ(run.integer("e2"), 1);
}

TEST(MenuItem, MistakesReportTheirErrors) {
    const struct {
        const char* command;
        std::uint32_t error;
    } cases[] = {
        {"menu_item \"new\", order=1", 100260},
        {"menu_item \"new\", \"New\"", 100240},
        {"menu_item \"none/new\", \"New\", 1", 100230},
        {"popup_menu \"none/x\", 1", 100230},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        ScriptRun run(menu_script(c.command), 2);
        ASSERT_TRUE(run.compiled()) << run.compile_error();
        EXPECT_EQ(run.error_number(), c.error) << run.error();
    }
}

TEST(MenuSets, ASetHoldsAtMost127Menus) {
    // The loop makes 130 folders, f0 to f129, each with one child, so each would need its own
    // submenu.
    ScriptRun run(menu_script("menu_item \"big/\", \"Big\", 1\n"
                              "loop 130\n"
                              "  menu_item \"big/f\" + str(q) + \"/\", \"F\", q + 1\n"
                              "  menu_item \"big/f\" + str(q) + \"/x\", \"X\", 1\n"
                              "  q += 1\n"
                              "end\n"
                              "popup_menu \"big/\", 1"),
                  2);
    ASSERT_TRUE(run.compiled()) << run.compile_error();
    EXPECT_FALSE(run.failed()) << run.error();
    const auto& menus = run.engine().menus.sets[popup_set].menus;
    // 127 is the ceiling: holder and popup take two places, leaving room for 125 submenus.
    EXPECT_EQ(menus.size(), 127u) << "the holder, the popup and 125 submenus";
    // Folders f0 to f124 got submenus; the 126th item was added, but its submenu did not fit, and
    // the four folders after it were never added.
    EXPECT_EQ(menus[1].items.size(), 126u) << "the build stopped at the item whose submenu did not fit";
}

TEST(TrayIcon, AddedOnceThenChangedAndItsPictureMustBe16By16) {
    const auto png = [](int side) {
        // Every byte is 0xFF, so the picture is opaque white, at 16 x 16 or 32 x 32.
        std::vector<std::uint8_t> rgba(static_cast<std::size_t>(side * side) * 4, 0xFF);
        const std::vector<std::uint8_t> bytes = test::encode_rgba_png(side, side, rgba);
        return std::string(bytes.begin(), bytes.end());
    };
    RunSetup setup;
    setup.image_files = {{"small.png", png(16)}, {"large.png", png(32)}};
    test::StderrCapture stderr_text;
    // The layers are hidden, so they serve only as icon pictures. The first tray_icon adds the
    // icon; the second changes it but rejects the 32 x 32 picture with "ICON ERR."; the third
    // names a missing layer and stops before counting a change.
    ScriptRun run(menu_script("layer_create \"small\", file=\"small.png\", visible=0, order=1\n"
                              "layer_create \"large\", file=\"large.png\", visible=0, order=2\n"
                              "menu_item \"tray/\", \"Tray\", 1\n"
                              "menu_item \"tray/quit\", \"Quit\", 1, command=9\n"
                              "tray_icon 1, \"tip\", \"small\", \"tray/\"\n"
                              "q = 1\n"
                              "tray_icon 1, layer=\"large\"\n"
                              "q = 2\n"
                              "tray_icon 1, layer=\"missing\"\n"
                              "q = 3"),
                  setup, 2);
    ASSERT_TRUE(run.compiled()) << run.compile_error();
    EXPECT_FALSE(run.failed()) << run.error();
    const TrayIconState& tray = run.engine().menus.tray;
    EXPECT_TRUE(tray.shown);
    EXPECT_EQ(tray.additions, 1);
    EXPECT_EQ(tray.modifications, 1) << "a missing layer ends the command before anything";
    EXPECT_FALSE(tray.layer_icon) << "the program's icon instead of the 32 x 32 layer";
    EXPECT_EQ(tray.tooltip, "tip");
    EXPECT_NE(stderr_text.text().find("ICON ERR."), std::string::npos);
    const auto& menus = run.engine().menus.sets[tray_set].menus;
    // Like the popup set, the tray set holds the holder and the menu built from "tray/".
    ASSERT_EQ(menus.size(), 2u);
    EXPECT_EQ(menus[1].items.at(0).command, 9u);
}

TEST(TrayIcon, RemovedByAnyOtherValue) {
    ScriptRun run(menu_script("tray_icon 1, \"tip\"\ntray_icon 0\n"), 2);
    ASSERT_TRUE(run.compiled()) << run.compile_error();
    EXPECT_FALSE(run.engine().menus.tray.shown);
    // The removal does not count as another addition.
    EXPECT_EQ(run.engine().menus.tray.additions, 1);
}

}  // namespace
}  // namespace nv
