// nerivo in a window as a player runs it: a termination signal ends it even while an error
// dialog waits for an answer; the engine's menus are chosen from with the mouse.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "support/run_program.h"
#include "support/spawned_program.h"

namespace nv {
namespace {

std::string make_game(const std::string& config) {
    char pattern[] = "/tmp/nerivo-windowed-XXXXXX";
    const char* folder = ::mkdtemp(pattern);
    if (folder == nullptr) return {};
    const std::string game = std::string(folder) + "/";
    // Running past the last command is a fatal error: its dialog stays up until answered.
    std::ofstream(game + "main.nvs") << "*SYSTEM_START\nwait 2\n";
    if (!config.empty()) std::ofstream(game + "project.cfg") << config;
    return game;
}

TEST(WindowedProcess, TerminationSignalClosesTheErrorDialogAndEndsTheEngine) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
    const struct {
        const char* what;
        const char* config;
    } cases[] = {
        {"frame step on the main thread", ""},
        {"background script mode", "background_scripts = 1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string game = make_game(c.config);
        ASSERT_FALSE(game.empty());
        test::SpawnedProgram engine({NERIVO_EXE, game}, game + "output.txt");
        ASSERT_TRUE(engine.started());
        const std::string wait_for_dialog = "timeout 30 xdotool search --all --sync --onlyvisible --pid " +
                                            std::to_string(engine.pid()) + " --name 'NERIVO Debug Info' >/dev/null";
        ASSERT_EQ(std::system(wait_for_dialog.c_str()), 0) << "no error dialog appeared\n" << engine.output();
        engine.send_signal(SIGTERM);
        const std::optional<int> status = engine.wait_for_exit(2000);
        ASSERT_TRUE(status.has_value()) << "still running two seconds after SIGTERM\n" << engine.output();
        EXPECT_EQ(*status, 143) << engine.output();
        test::run_program("rm -rf " + test::quoted(game));
    }
}

// The menu bar sits in a band at the top of the SDL window, above the game; a right click
// opens the popup where the pointer is. Choosing "Quit" from either ends the game.
TEST(WindowedProcess, MenuBarAndPopupMenuAreChosenWithTheMouse) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
    const struct {
        const char* what;
        const char* clicks;  // xdotool commands at points of the window, after it shows
    } cases[] = {
        {"the bar's menu", "mousemove --window %1 15 10 click 1 sleep 0.5 mousemove --window %1 30 33 sleep 0.3 click 1"},
        {"the popup", "mousemove --window %1 200 220 click 3 sleep 0.5 mousemove --window %1 215 232 sleep 0.3 click 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string game = make_game("");
        ASSERT_FALSE(game.empty());
        std::ofstream(game + "main.nvs") << "*SYSTEM_START\n"
                                            "menu_item \"bar/\", \"bar\", 1\n"
                                            "menu_item \"bar/game/\", \"Game\", 1\n"
                                            "menu_item \"bar/game/quit\", \"Quit\", 1, command=7\n"
                                            "window_mode 0, menu=\"bar/\"\n"
                                            "loop\n"
                                            "  if hold_mouse_right == 1\n    popup_menu \"bar/game/\", 1\n  end\n"
                                            "  if menu_command == 7\n    end_engine\n  end\n"
                                            "  wait frames=1\n"
                                            "end\n";
        test::SpawnedProgram engine({NERIVO_EXE, game}, game + "output.txt");
        ASSERT_TRUE(engine.started());
        const std::string clicks = c.clicks;  // %1: the window the search found
        const std::string play = "timeout 30 xdotool search --sync --onlyvisible --pid " + std::to_string(engine.pid()) +
                                 " --name . sleep 1 " + clicks + " >/dev/null";
        ASSERT_EQ(std::system(play.c_str()), 0) << "the window never showed\n" << engine.output();
        const std::optional<int> status = engine.wait_for_exit(10000);
        if (!status) engine.send_signal(SIGTERM);
        ASSERT_TRUE(status.has_value()) << "Quit was not chosen\n" << engine.output();
        EXPECT_EQ(*status, 0) << engine.output();
        test::run_program("rm -rf " + test::quoted(game));
    }
}

}  // namespace
}  // namespace nv
