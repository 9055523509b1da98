// The debug overlay: its key, its lines and its drawing.
#include <gtest/gtest.h>

#include "devtools/debug_overlay.h"
#include "engine/engine.h"
#include "host/host.h"
#include "support/script_run.h"
#include "support/test_engine.h"

namespace nv {
namespace {

TEST(DebugOverlay, KeyShowsAndHidesItOnlyInDebugMode) {
    test::TestEngine t;
    Engine& e = t.engine();
    const int ctrl = host::modifier_ctrl;
    EXPECT_FALSE(toggle_debug_overlay(e, debug_overlay_key, ctrl));  // not in debug mode: the game's key
    EXPECT_FALSE(debug_overlay_shown(e));
    e.config.debug_mode = true;
    EXPECT_FALSE(toggle_debug_overlay(e, debug_overlay_key - 1, ctrl));
    EXPECT_FALSE(toggle_debug_overlay(e, debug_overlay_key, 0));  // F12 alone stays the game's
    EXPECT_TRUE(toggle_debug_overlay(e, debug_overlay_key, ctrl));
    EXPECT_TRUE(debug_overlay_shown(e));
    EXPECT_TRUE(toggle_debug_overlay(e, debug_overlay_key, ctrl | host::modifier_shift));
    EXPECT_FALSE(debug_overlay_shown(e));
}

TEST(DebugOverlay, LinesNameEveryThreadWithItsScriptLine) {
    test::ScriptRun run(
        "*SYSTEM_START\n"
        "    thread_start \"worker\", *work\n"
        "    wait frames=100\n"
        "*work\n"
        "    wait frames=100\n",
        3);
    ASSERT_FALSE(run.failed()) << run.error();
    const std::vector<std::string> lines = debug_overlay_lines(run.engine());
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    EXPECT_EQ(lines.front().rfind("FRAME 3  ", 0), 0u) << all;
    EXPECT_NE(all.find("THREADS:\n"), std::string::npos) << all;
    EXPECT_NE(all.find(":3\n"), std::string::npos) << all;  // SYSTEM waits at line 3
    EXPECT_NE(all.find(":5\n"), std::string::npos) << all;  // the worker at line 5
    EXPECT_NE(all.find("worker"), std::string::npos) << all;
    EXPECT_NE(all.find("MESSAGE: "), std::string::npos) << all;
}

TEST(DebugOverlay, DrawsWhiteTextOnADarkenedPanelAtTheTopLeft) {
    constexpr int width = 200, height = 100, stride = width * 4;
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(stride * height), 0x80);
    draw_debug_overlay(frame.data(), width, height, stride, {"A"});
    const auto at = [&](int x, int y) { return frame[static_cast<std::size_t>(y * stride + 4 * x)]; };
    // "A" at (4, 4): its top row is .###.
    EXPECT_EQ(at(4, 4), 0x20);
    EXPECT_EQ(at(5, 4), 0xFF);
    EXPECT_EQ(at(7, 4), 0xFF);
    EXPECT_EQ(at(8, 4), 0x20);
    EXPECT_EQ(at(4, 5), 0xFF);  // second row #...#
    EXPECT_EQ(at(0, 0), 0x20);  // the panel's corner, darkened
    EXPECT_EQ(at(100, 50), 0x80);  // outside the panel: the picture as it was
}

}  // namespace
}  // namespace nv
