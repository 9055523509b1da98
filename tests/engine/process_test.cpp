// The engine as a process: command line, game folder checks, single instance.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/engine.h"
#include "engine/process_entry.h"
#include "host/encoding.h"
#include "support/run_program.h"
#include "support/test_engine.h"

namespace nv {
namespace {

using test::quoted;
using test::run_program;

const std::string engine_exe = NERIVO_EXE;

// A copy of the engine with no compiler installed beside it, as a player's machine has.
const std::string& engine_without_compiler() {
    static const std::string path = [] {
        const std::string folder = test::make_temp_folder("bare-engine");
        const std::string copy = folder + "nerivo";
        run_program("cp " + quoted(engine_exe) + " " + quoted(copy));
        return copy;
    }();
    return path;
}

TEST(Process, CommandLineMistakesGiveUsageOrAClearMessage) {
    struct Case {
        std::string args;
        int status;
        std::string says;
    };
    const Case cases[] = {
        {"--help", 0, "usage: nerivo"},
        {"--version", 0, "nerivo "},
        {"--no-such-option", 2, "unknown option --no-such-option"},
        {"--frames", 2, "--frames needs a value"},
        {"--frames ten /tmp", 2, "--frames needs a whole number"},
        {"--capture 0 /tmp", 2, "--capture needs frame numbers"},
        {"--headless /no/such/folder", 2, "cannot open the game folder \"/no/such/folder\""},
        {"--headless /etc/hostname", 2, "is not a folder"},
    };
    for (const Case& c : cases) {
        const auto r = run_program(quoted(engine_exe) + " " + c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << c.args << "\n" << r.output;
    }
}

TEST(Process, EmptyFolderWithoutACompilerShowsTheLibraryNoticeAndFails) {
    const std::string folder = test::make_temp_folder("empty");
    const auto r = run_program(quoted(engine_without_compiler()) + " --headless --frames 10 " + quoted(folder));
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.output.find("License Information"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("zlib"), std::string::npos) << r.output;

    // Asking for the notice is not a failure.
    const auto info = run_program(quoted(engine_without_compiler()) + " --headless --info " + quoted(folder));
    EXPECT_EQ(info.status, 0) << info.output;
    EXPECT_NE(info.output.find("License Information"), std::string::npos);
}

TEST(Process, SecondStartOfTheSameGameAsksTheFirstToComeForward) {
    const std::string folder_a = test::make_temp_folder("instance-a");
    const std::string folder_b = test::make_temp_folder("instance-b");
    // The probe holds folder A's guard like a running engine and prints what it is asked.
    const std::string& engine = engine_without_compiler();
    std::FILE* probe = ::popen((quoted(NERIVO_INSTANCE_PROBE) + " " + quoted(folder_a) + " " +
                                quoted(engine)).c_str(), "r");
    ASSERT_NE(probe, nullptr);
    char line[64] = {};
    ASSERT_NE(std::fgets(line, sizeof line, probe), nullptr);
    EXPECT_STREQ(line, "holding\n");

    const auto second = run_program(quoted(engine) + " --headless --frames 10 " + quoted(folder_a));
    EXPECT_EQ(second.status, 0) << second.output;
    EXPECT_EQ(second.output, "") << "the second start ends silently";
    ASSERT_NE(std::fgets(line, sizeof line, probe), nullptr);
    EXPECT_STREQ(line, "raised\n");
    EXPECT_EQ(::pclose(probe), 0);

    // Another game runs beside it: it gets as far as looking for its compiler.
    const auto other = run_program(quoted(engine) + " --headless --frames 10 " + quoted(folder_b));
    EXPECT_NE(other.output.find("License Information"), std::string::npos) << other.output;
}

TEST(Process, RelativeOutputPathsAreTakenFromWhereTheEngineWasStarted) {
    const std::string game = test::make_temp_folder("relative-game");
    run_program("printf '*SYSTEM_START\\nwait 10\\nend_engine\\n' > " + quoted(game + "main.nvs"));
    const std::string here = test::make_temp_folder("relative-cwd");
    const auto r = run_program("cd " + quoted(here) + " && " + quoted(engine_exe) +
                               " --headless --frames 3 --capture 2 --out shots --dump state.json " + quoted(game));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(run_program("test -f " + quoted(here + "shots/frame_00002.png")).status, 0) << r.output;
    EXPECT_EQ(run_program("test -f " + quoted(here + "state.json")).status, 0) << r.output;
}

// An inactive window pauses the game inside a frame, so no frame ends while it waits; headless,
// the scripted input must still arrive (or the run must end) instead of waiting forever.
TEST(Process, PausedGameHeadlessGetsItsInputOrStops) {
    const std::string game = test::make_temp_folder("paused-game");
    run_program("printf 'global int steps\\n*SYSTEM_START\\ntimer_control never_pause=0\\nloop 20\\n steps += 1\\n wait 1\\nend\\nend_engine\\n' > " +
                quoted(game + "main.nvs"));
    const struct {
        const char* input;
        const char* expected_output;
    } cases[] = {
        {"at 5 focus out\\nat 8 focus in\\n", ""},
        {"at 5 focus out\\n", "scripted input is used up"},
    };
    for (const auto& c : cases) {
        run_program("printf '" + std::string(c.input) + "' > " + quoted(game + "input.txt"));
        const auto r = run_program("timeout 60 " + quoted(engine_exe) + " --headless --input " +
                                   quoted(game + "input.txt") + " " + quoted(game));
        EXPECT_EQ(r.status, 0) << c.input << r.output;
        EXPECT_NE(r.output.find(c.expected_output), std::string::npos) << r.output;
    }
}

TEST(Process, ArgumentSlots) {
    test::TestEngine t;
    LaunchOptions options;
    options.argv0 = "nerivo";
    options.script_args = {"one", "二", "3", "4", "5", "6", "7", "8", "ninth"};
    fill_argument_table(t.engine(), options);
    const auto& args = t.engine().process.arguments;
    EXPECT_EQ(args[0], "nerivo");
    EXPECT_EQ(args[1], "one");
    EXPECT_EQ(args[2], host::utf8_to_sjis("二"));
    EXPECT_EQ(args[8], "8");

    options.script_args = {"only"};
    fill_argument_table(t.engine(), options);
    EXPECT_EQ(args[1], "only");
    for (int i = 2; i < argument_slots; ++i) EXPECT_EQ(args[static_cast<std::size_t>(i)], "") << i;
}

TEST(Process, ProjectKeyDiffersPerFolderAndIgnoresLetterCase) {
    EXPECT_EQ(project_key_for("/games/One/", "/usr/bin/nerivo"), ":games:one:nerivo");
    EXPECT_NE(project_key_for("/games/a/", "/usr/bin/nerivo"),
              project_key_for("/games/b/", "/usr/bin/nerivo"));
}

}  // namespace
}  // namespace nv
