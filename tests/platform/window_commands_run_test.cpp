// The window commands and what the window system tells the windows, run as whole scripts on
// the headless host, whose window log and canvases stand in for the desktop.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/engine.h"
#include "support/picture_files.h"
#include "support/script_run.h"

namespace nv {
namespace {

using test::RunSetup;
using test::ScriptRun;

// Runs `body` after the declarations, then idles until the frame limit.
std::string idling(const std::string& body) {
    // The trailing loop keeps the script alive one frame at a time, so the frame limit given to
    // ScriptRun ends the run instead of the script, and the globals r, r2 and t can still be read
    // afterwards.
    return "global int r\nglobal int r2\nglobal str t\n*SYSTEM_START\n" + body + "\nloop\nwait frames=1\nend\n";
}

// Input scripts key each event to a frame, as in "at 2 key Enter", and the host plays it back to
// the engine on that frame.
RunSetup setup_with_input(const std::string& input) {
    RunSetup setup;
    std::string error;
    // A parse failure is reported with its message, but the setup is still returned, so the test
    // goes on with whatever input was parsed.
    EXPECT_TRUE(host::parse_input_script(input, setup.host.input, error)) << error;
    return setup;
}

// Only a whole log line counts as a match, so a prefix such as "show 1" does not match "show 12".
bool logged(ScriptRun& run, const std::string& line) {
    const auto log = run.host().window_log();
    return std::find(log.begin(), log.end(), line) != log.end();
}

// Used only in failure messages, to show every line the host logged.
std::string joined_log(ScriptRun& run) {
    std::string all;
    for (const std::string& line : run.host().window_log()) all += line + "\n";
    return all;
}

// One pixel of a window's canvas as 0xRRGGBB.
std::uint32_t canvas_colour(ScriptRun& run, int window, int x, int y) {
    const host::WindowCanvas canvas = run.host().canvas(window);
    // Rows are width * 4 bytes and the canvas keeps blue, green, red in bytes 0 to 2, so p[2] is
    // the top byte. Pixel (30, 5) of a 200-wide canvas starts at (5 * 200 + 30) * 4 = 4120. x and
    // y must lie inside the canvas, and alpha is ignored.
    const std::uint8_t* p = canvas.pixels().data() + (static_cast<std::size_t>(y) * canvas.width() + x) * 4;
    return static_cast<std::uint32_t>(p[2] << 16 | p[1] << 8 | p[0]);
}

// Builds an RGBA picture top row first from a 0xRRGGBB function, with alpha always 0xFF, and
// returns the PNG bytes as a string for RunSetup::image_files.
std::string png(int width, int height, const std::function<std::uint32_t(int, int)>& colour) {
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t c = colour(x, y);
            rgba.insert(rgba.end(), {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                                     static_cast<std::uint8_t>(c), 0xFF});
        }
    }
    const std::vector<std::uint8_t> bytes = test::encode_rgba_png(width, height, rgba);
    return std::string(bytes.begin(), bytes.end());
}

TEST(WindowQuery, AWindowNeverCreatedGivesZero) {
    // The preset values 5, 7 and "x" show that a query of a missing window writes 0 or "" instead
    // of leaving the variable alone.
    ScriptRun run(idling("r = 5\nwindow_query 2, r, exists=1\nr2 = 7\nwindow_query 3, r2, client_width=1\n"
                         "t = \"x\"\nwindow_query 1, t, title=1"),
                  3);
    ASSERT_TRUE(run.compiled()) << run.compile_error();
    EXPECT_FALSE(run.failed()) << run.error();
    EXPECT_EQ(run.integer("r"), 0);
    EXPECT_EQ(run.integer("r2"), 0);
    EXPECT_EQ(run.text("t"), "");
}

TEST(WindowMode, SubWindowIsMadeShownAndHidden) {
    RunSetup setup;
    setup.image_files = {{"red.png", png(20, 10, [](int, int) { return 0xFF0000u; })}};
    // ":W1/" is window 1's display folder, 200 x 100. The 20 x 10 red picture sits at 30, 5 inside
    // it, and window 2 is made with only an empty title.
    ScriptRun run(idling("layer_create \":W1/\", width=200, height=100, order=2\n"
                         "layer_create \":W1/red\", file=\"red.png\", x=30, y=5, order=1\n"
                         "window_mode 1, title=\"サブ\", screen_width=200, screen_height=100, alpha=128, x=30, y=40, "
                         "layer=\":W1/\", flash_count=3, flash_interval=500\n"
                         "window_query 1, r, screen_width=1\nwindow_query 1, r2, alpha=1\nwindow_query 1, t, title=1\n"
                         "window_mode 2, title=\"\"\n"
                         "wait frames=1\nwindow_hide 1\n"),
                  setup, 4);
    ASSERT_TRUE(run.compiled()) << run.compile_error();
    EXPECT_FALSE(run.failed()) << run.error();
    EXPECT_EQ(run.integer("r"), 200);
    EXPECT_EQ(run.integer("r2"), 128);
    EXPECT_EQ(run.text("t"), "サブ");
    const std::string key = run.engine().process.project_key;
    // The class name is the project key followed by "_sub_" and the window number. The create line
    // gives 0,0, and the x=30, y=40 arrive later as a separate "position" line.
    EXPECT_TRUE(logged(run, "create 1 class=" + key + "_sub_1 200x100 framed at 0,0 \"サブ\"")) << joined_log(run);
    EXPECT_TRUE(logged(run, "create 2 class=" + key + "_sub_2 128x128 framed at 0,0 \" \"")) << "128 x 128 by default, an empty title is a space";
    for (const char* line : {"show 1", "opacity 1 128", "position 1 30,40", "flash 1 3 500", "hide 1"}) {
        EXPECT_TRUE(logged(run, line)) << line << "\n" << joined_log(run);
    }
    // Its own display folder, shown 1:1.
    EXPECT_EQ(canvas_colour(run, 1, 30, 5), 0xFF0000u);
    EXPECT_EQ(canvas_colour(run, 1, 29, 5), 0u);
    EXPECT_EQ(canvas_colour(run, 1, 49, 14), 0xFF0000u);
    EXPECT_FALSE(run.engine().windows[1].shown);
    EXPECT_TRUE(run.engine().windows[1].created) << "hidden, not destroyed";
}

TEST(WindowMode, MistakesReportTheirErrors) {
    const struct {
        const char* command;
        std::uint32_t error;
    } cases[] = {
        {"window_mode 2, alpha=100", 101320},
        {"window_hide 0", 101330},
        {"window_mode 0, z_order=3", 101310},
        {"window_mode 0, close_reason=3", 101310},
        {"window_mode 0, layer=\"nothing/\"", 101250},
        {"window_mode 0, drag_layer=\"nothing\"", 101250},
        {"window_mode 0, menu=\"none\"", 101250},
        {"window_query 4, r, exists=1", 101210},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // Each command gets its own run, so one error cannot hide the next one.
        ScriptRun run(idling(c.command), 3);
        ASSERT_TRUE(run.compiled()) << run.compile_error();
        EXPECT_EQ(run.error_number(), c.error) << run.error();
    }
    // The z_order and close_reason that window 0 refuses are accepted for sub window 1.
    ScriptRun sub_close(idling("window_mode 1, title=\"s\", close_reason=3, z_order=3"), 3);
    EXPECT_FALSE(sub_close.failed()) << "a sub window may stay behind the main one and close alone";
}

// An 800 x 600 screen on a 1920 x 1080 desktop: fit inside, 1440 x 1080 at x 240.
TEST(FullScreen, ScriptCommandPlacesTheFrameAndComesBack) {
    RunSetup setup;
    setup.screen_width = 800;
    setup.screen_height = 600;
    setup.image_files = {{"red.png", png(800, 600, [](int, int) { return 0xFF0000u; })}};
    // The first wait lets the red layer be drawn once before the switch, and the last wait leaves
    // three frames in full screen before window_mode turns it off.
    ScriptRun run(idling("layer_create \"bg\", file=\"red.png\", order=1\nwait frames=1\n"
                         "window_mode 0, full_screen=1\nwindow_query 0, r, full_screen=1\n"
                         "window_query 0, r2, client_width=1\nwait frames=3\nwindow_mode 0, full_screen=0\n"),
                  setup, 3);
    ASSERT_TRUE(run.compiled()) << run.compile_error();
    ASSERT_FALSE(run.failed()) << run.error();
    EXPECT_EQ(run.integer("r"), 1);
    EXPECT_EQ(run.integer("r2"), 1440) << "the frame is drawn 1440 wide";
    EXPECT_TRUE(logged(run, "full-screen 0 monitor 0 1920x1080 desktop")) << joined_log(run);
    const host::WindowCanvas shown = run.host().canvas(0);
    ASSERT_EQ(shown.width(), 1920);
    ASSERT_EQ(shown.height(), 1080);
    // 1080 / 600 gives a scale of 1.8 and a frame 1440 wide, centred at (1920 - 1440) / 2 = 240.
    // The frame covers columns 240 to 1679, so columns 239 and 1680 must be black.
    EXPECT_EQ(canvas_colour(run, 0, 239, 540), 0u) << "black beside the frame";
    EXPECT_EQ(canvas_colour(run, 0, 240, 0), 0xFF0000u);
    EXPECT_EQ(canvas_colour(run, 0, 1679, 1079), 0xFF0000u);
    EXPECT_EQ(canvas_colour(run, 0, 1680, 540), 0u);
    // The pointer at the display's centre is at the screen's centre.
    EXPECT_TRUE(logged(run, "warp 960,540"));
    // The warp is read back on the next frame. (960 - 240) / 1.8 = 400 and 540 / 1.8 = 300, the
    // centre of the 800 x 600 screen.
    run.run_frames(1);
    EXPECT_EQ(run.engine().windows[0].mouse_x, 400);
    EXPECT_EQ(run.engine().windows[0].mouse_y, 300);

    // These frames reach the script's full_screen=0 and show its result.
    run.run_frames(4);
    EXPECT_FALSE(run.engine().display.full_screen);
    EXPECT_TRUE(logged(run, "leave-full-screen 0"));
    EXPECT_EQ(run.host().canvas(0).width(), 800) << "back to a window of the screen's size";
    EXPECT_EQ(canvas_colour(run, 0, 0, 0), 0xFF0000u);
    // The countdown started at 20 and has lost 3 frames since leaving full screen.
    EXPECT_EQ(run.engine().frame_style_countdown, 20 - 3) << "three frames later the sizing border is still there";
}

TEST(FullScreen, DisplayModeChangeAndItsRefusal) {
    RunSetup setup;
    setup.screen_width = 1280;
    setup.screen_height = 720;
    // The list holds a 1280 x 720 mode, the screen's own size, so full screen switches to it
    // instead of scaling on the desktop.
    setup.host.display_modes = {{1920, 1080, 32, 60}, {1280, 720, 32, 60}, {1024, 768, 32, 60}};
    ScriptRun changed(idling("window_mode 0, full_screen=1"), setup, 2);
    EXPECT_TRUE(logged(changed, "full-screen 0 monitor 0 1280x720 mode")) << joined_log(changed);
    EXPECT_EQ(changed.engine().windows[0].client_width, 1280) << "the frame fills the mode unscaled";

    // The same setup is reused, now with a host that refuses the change.
    setup.host.refuse_display_change = true;
    ScriptRun refused(idling("window_mode 0, full_screen=1\nwindow_query 0, r, full_screen=1"), setup, 2);
    EXPECT_EQ(refused.error_number(), 105210u);
    EXPECT_FALSE(refused.engine().quit_request) << "105210 is not fatal";
    EXPECT_EQ(refused.integer("r"), 0) << "still in a window";
}

// The player's side: Alt+Enter, dragging the border, maximizing, closing, dropping files.
TEST(PlayerWindow, AltEnterSwitchesFullScreenWithoutAnEnterForTheGame) {
    // Alt goes down and Enter is pressed on frame 2, then again on frame 6. The first four frames
    // switch to full screen, and the next four switch back.
    RunSetup setup = setup_with_input("at 2 down Alt\nat 2 key Enter\nat 3 up Alt\n"
                                      "at 6 down Alt\nat 6 key Enter\nat 7 up Alt\n");
    ScriptRun run(idling(""), setup, 4);
    EXPECT_TRUE(run.engine().display.full_screen);
    run.run_frames(4);
    EXPECT_FALSE(run.engine().display.full_screen);
    EXPECT_EQ(run.engine().input.press_count[0x0D], 0) << "the game never saw Enter";
    // Both Alt presses still reach the game; only the Enter that made the switch is held back.
    EXPECT_EQ(run.engine().input.press_count[0x12], 2);
}

TEST(PlayerWindow, DraggedBorderKeepsTheRatio) {
    // Resizes arrive on frames 2, 4 and 6. After 3 frames only the first has been handled: its
    // height of 600 sets the width to 600 * 4 / 3 = 800.
    RunSetup setup = setup_with_input("at 2 resize 640 600\nat 4 resize 100 75\nat 6 resize 5000 3000\n");
    setup.screen_width = 640;
    setup.screen_height = 480;
    setup.resizable = true;
    ScriptRun run(idling(""), setup, 3);
    EXPECT_EQ(run.engine().windows[0].client_width, 800) << "the bottom edge of a 4:3 window";
    EXPECT_EQ(run.engine().windows[0].client_height, 600);
    EXPECT_TRUE(logged(run, "size 0 800x600")) << joined_log(run);
    // The smallest size is a quarter of 480, so 120 high and 160 wide. The largest is capped by
    // the desktop's 1080 height, which gives 1440 wide.
    EXPECT_TRUE(logged(run, "limits 0 160x120 1440x1080")) << joined_log(run);
    // Frame 4 asks for 100 x 75, below the smallest size, so it is raised to 160 x 120.
    run.run_frames(2);
    EXPECT_EQ(run.engine().windows[0].client_height, 120) << "a quarter of the screen's height at least";
    run.run_frames(2);
    EXPECT_EQ(run.engine().windows[0].client_width, 1440) << "what the desktop holds at most";
}

TEST(PlayerWindow, MaximizeIsToldToScriptsAndFillsTheWindow) {
    // Maximize on frame 2 and restore on frame 5. The script reads its values after its own
    // two-frame wait.
    RunSetup setup = setup_with_input("at 2 maximize\nat 5 restore\n");
    setup.screen_width = 640;
    setup.screen_height = 480;
    ScriptRun run(idling("wait frames=2\nr = maximize_chosen\nwindow_query 0, r2, maximized=1"), setup, 3);
    EXPECT_EQ(run.integer("r"), 1) << "window 0 + 1";
    EXPECT_EQ(run.integer("r2"), 1);
    // The work area of 1920 x 1080 less the frame: 1912 x 1052, the frame fitted inside.
    EXPECT_EQ(run.engine().display.display_width, 1912);
    EXPECT_EQ(run.engine().windows[0].client_height, 1052);
    EXPECT_EQ(run.engine().windows[0].client_width, 1402);
    EXPECT_EQ(run.engine().display.offset_x, 255);
    // Frame 5's restore brings back the 640 x 480 client.
    run.run_frames(3);
    EXPECT_FALSE(run.engine().windows[0].maximized);
    EXPECT_EQ(run.engine().windows[0].client_width, 640);

    // Sub windows may not be maximized until a script allows it.
    ScriptRun refused(idling("window_mode 1, title=\"s\"\nmaximize_chosen = 258\nr = maximize_chosen"), 2);
    // 258 is 0x102, so its low byte 2 is what is stored.
    EXPECT_EQ(refused.integer("r"), 2) << "the low byte is kept";
}

TEST(PlayerWindow, ClosingAsksAndCanBeRefused) {
    {
        test::StderrCapture err;
        // The first quit, on frame 3, is answered and the game goes on. The second quit, on frame
        // 6, has no answer queued and ends the run well before the 10-frame limit.
        ScriptRun run(idling(""), setup_with_input("at 3 quit\nat 3 answer 1\nat 6 quit\n"), 10);
        EXPECT_TRUE(run.ended());
        EXPECT_EQ(run.frames_run(), 6) << "No kept the game running; Yes (the first button) ended it";
        // The question shown at closing is written to stderr on the headless host.
        EXPECT_NE(err.text().find("終了します。よろしいですか？"), std::string::npos) << err.text();
    }
    ScriptRun noted(idling("window_mode 0, close_reason=0\nwait frames=3\nr = close_requested"),
                    setup_with_input("at 2 quit\n"), 5);
    EXPECT_FALSE(noted.ended()) << "close reason 0 only tells the scripts";
    EXPECT_EQ(noted.integer("r"), 1);

    ScriptRun sub(idling("window_mode 1, title=\"s\", close_reason=3\nwait frames=3\nwindow_query 1, r, exists=1"),
                  setup_with_input("at 2 close 1\n"), 5);
    EXPECT_FALSE(sub.ended()) << "close reason 3 closes the sub window alone";
    EXPECT_EQ(sub.integer("r"), 0);
    EXPECT_TRUE(logged(sub, "destroy 1"));
}

TEST(PlayerWindow, DroppedFilesAreListedForScripts) {
    ScriptRun run(idling("wait frames=3\nr = dropped_count\nt = dropped_files[1]\nt = dropped_files[r]"),
                  setup_with_input("at 2 drop \"/tmp/first one.png\"\nat 2 drop \"/tmp/二つ目 \\\"#2\\\".txt\"\n"), 5);
    EXPECT_EQ(run.integer("r"), 2);
    // The list starts at 0: dropped_files[1] holds the second file, and dropped_files[2] (r = 2)
    // is past the end, fails with 107010 and leaves t as it was.
    EXPECT_EQ(run.text("t"), "/tmp/二つ目 \"#2\".txt");
    EXPECT_EQ(run.error_number(), 107010u) << "an index past the list";
    EXPECT_NE(run.error().find("dropped_files[2]"), std::string::npos) << run.error();
}

// A white square in the corner of a black layer: a press on it moves the window, elsewhere it
// is the game's click.
TEST(PlayerWindow, DragAreaAndShapeComeFromLayers) {
    RunSetup setup = setup_with_input("at 3 click 2 2\nat 6 click 30 30\n");
    // 64 x 48 black with an 8 x 8 white square at 0, 0. The click at 2, 2 hits the square and the
    // click at 30, 30 hits black.
    setup.image_files = {{"mark.png", png(64, 48, [](int x, int y) { return x < 8 && y < 8 ? 0xFFFFFFu : 0; })}};
    ScriptRun run(idling("layer_create \"mark\", file=\"mark.png\", order=1\n"
                         "window_mode 0, drag_layer=\"mark\", shape_layer=\"mark\""),
                  setup, 8);
    ASSERT_FALSE(run.failed()) << run.error();
    EXPECT_TRUE(logged(run, "drag-area 0 set")) << joined_log(run);
    EXPECT_TRUE(logged(run, "drag 0")) << joined_log(run);
    EXPECT_EQ(run.engine().input.press_count[1], 1) << "only the click on black reached the game";
    // Each of the 8 white rows gives one run, 8 wide and 1 high.
    EXPECT_TRUE(logged(run, "shape 0 8 rects, first 0,0 8x1")) << "one run a row, row by row\n" << joined_log(run);
}

}  // namespace
}  // namespace nv
