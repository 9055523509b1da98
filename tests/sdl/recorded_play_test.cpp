// A play in a window, driven through the X server as a player drives it, is recorded with
// --record and replayed headless with --input: the replay ends at the same frame showing the
// same picture as the window did.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "host/headless/png_writer.h"
#include "support/run_program.h"
#include "support/spawned_program.h"

namespace nv {
namespace {

namespace fs = std::filesystem;
using test::quoted;
using test::run_program;

// A game of a 320 x 240 screen: a click puts a white dot where it was, A moves the background
// 16 pixels right, Escape ends the play five frames later.
constexpr const char* play_script = R"(global int dummy = 0
*SYSTEM_START
    layer_create "bg", file="bg", order=1
    layer_create "dot", file="dot", order=2, visible=0
    loop
        if input_hold[1] == 1
            layer_create "dot", x=mouse_x - 4, y=mouse_y - 4, visible=1
        end
        if input_hold[65] == 1
            layer_create "bg", x += 16
        end
        if input_hold[27] == 1
            break
        end
        wait frames=1
    end
    wait frames=5
    end_engine
)";

bool write_picture(const std::string& path, int width, int height, std::uint32_t (*colour)(int, int)) {
    std::vector<std::uint8_t> bgra;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t c = colour(x, y);
            bgra.insert(bgra.end(), {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8),
                                     static_cast<std::uint8_t>(c >> 16), 0xFF});
        }
    }
    return host::write_png(path, bgra.data(), width, height, width * 4);
}

std::string make_game() {
    char pattern[] = "/tmp/nerivo-recorded-XXXXXX";
    const char* folder = ::mkdtemp(pattern);
    if (folder == nullptr) return {};
    const std::string game = std::string(folder) + "/";
    std::ofstream(game + "main.nvs") << play_script;
    std::ofstream(game + "project.cfg") << "title = \"rec\"\nscreen = 320, 240\nresizable = 1\nsound = 0\n";
    // A gradient, so that a frame scaled differently would show.
    write_picture(game + "bg.png", 320, 240, [](int x, int y) { return static_cast<std::uint32_t>(0x40 + x / 2) << 16 | static_cast<std::uint32_t>(y) << 8 | 0x80u; });
    write_picture(game + "dot.png", 8, 8, [](int, int) { return 0xFFFFFFu; });
    return game;
}

std::string command_output(const std::string& command) {
    const test::ProgramResult r = run_program(command);
    std::string out = r.output;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// The one PNG a --capture last wrote into `folder`.
std::optional<fs::path> captured_frame(const std::string& folder) {
    std::optional<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".png") found = entry.path();
    }
    return found;
}

TEST(RecordedPlay, ReplaysHeadlessToTheSameFrame) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
    const std::string game = make_game();
    ASSERT_FALSE(game.empty());
    const std::string recording = game + "play.input";
    test::SpawnedProgram engine({NERIVO_EXE, "--record", recording, "--capture", "last", "--out", game + "window", game},
                                game + "window-output.txt");
    ASSERT_TRUE(engine.started());
    const std::string window = command_output("timeout 30 xdotool search --sync --onlyvisible --pid " +
                                              std::to_string(engine.pid()) + " --name '^rec$' | head -1");
    ASSERT_FALSE(window.empty()) << "no window appeared\n" << engine.output();
    const auto xdotool = [](const std::string& actions) { std::system(("xdotool " + actions).c_str()); };
    // Synchronised on the window's size, never on time: the engine has answered a resize once
    // the window has the screen's ratio again.
    const auto wait_for_size = [&](const std::string& size) {
        for (int tries = 0; tries < 300; ++tries) {
            const std::string geometry = command_output("xdotool getwindowgeometry " + window);
            if (geometry.find("Geometry: " + size) != std::string::npos) return true;
            ::usleep(50 * 1000);
        }
        return false;
    };

    xdotool("windowfocus " + window);
    xdotool("mousemove --window " + window + " 100 80 click 1");
    xdotool("key a");
    xdotool("windowsize " + window + " 480 400");
    ASSERT_TRUE(wait_for_size("533x400")) << "the height was dragged more: 533 x 400\n" << engine.output();
    xdotool("mousemove --window " + window + " 300 200 click 1");
    xdotool("key Escape");
    const std::optional<int> status = engine.wait_for_exit(30000);
    ASSERT_TRUE(status.has_value()) << "still running after Escape\n" << engine.output();
    ASSERT_EQ(*status, 0) << engine.output();

    const std::string recorded = test::file_text(recording);
    EXPECT_NE(recorded.find(" resize 480 400"), std::string::npos) << "the player's size" << recorded;
    EXPECT_EQ(recorded.find(" resize 533 400"), std::string::npos) << "the engine's answer is not the player's" << recorded;
    // A press released on the next frame is written as "key"; a longer one as "down" and "up".
    EXPECT_TRUE(recorded.find(" key escape") != std::string::npos || recorded.find(" down escape") != std::string::npos)
        << recorded;
    const std::optional<fs::path> shown = captured_frame(game + "window");
    ASSERT_TRUE(shown.has_value()) << engine.output();

    const test::ProgramResult replay = run_program(
        "timeout 120 " + quoted(NERIVO_EXE) + " --headless --input " + quoted(recording) + " --capture last --out " +
        quoted(game + "replay") + " " + quoted(game) + " 2>&1");
    ASSERT_EQ(replay.status, 0) << replay.output;
    const std::optional<fs::path> replayed = captured_frame(game + "replay");
    ASSERT_TRUE(replayed.has_value()) << replay.output;
    EXPECT_EQ(replayed->filename(), shown->filename()) << "the replay ends at the same frame";

    std::vector<std::uint8_t> window_pixels, replay_pixels;
    int ww = 0, wh = 0, rw = 0, rh = 0;
    ASSERT_TRUE(host::read_png(shown->string(), window_pixels, ww, wh));
    ASSERT_TRUE(host::read_png(replayed->string(), replay_pixels, rw, rh));
    ASSERT_EQ(ww, 533);
    ASSERT_EQ(wh, 400);
    ASSERT_EQ(rw, ww);
    ASSERT_EQ(rh, wh);
    EXPECT_TRUE(window_pixels == replay_pixels) << "the replay's last frame differs from the window's";
    // What the play did shows: the background moved right (black at the left edge) and the dot
    // sits where the second click was, in the window's scaled picture.
    const auto at = [&](int x, int y) {
        const std::uint8_t* p = &replay_pixels[(static_cast<std::size_t>(y) * rw + x) * 4];
        return static_cast<std::uint32_t>(p[2] << 16 | p[1] << 8 | p[0]);
    };
    EXPECT_EQ(at(5, 200), 0u);
    EXPECT_EQ(at(300, 200), 0xFFFFFFu);
    run_program("rm -rf " + quoted(game));
}

}  // namespace
}  // namespace nv
