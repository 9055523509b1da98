// nerivo in a window as a player runs it: a termination signal ends it even while an error
// dialog waits for an answer.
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

}  // namespace
}  // namespace nv
