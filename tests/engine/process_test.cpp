// The engine as a process: command line, game folder checks, single instance.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/process_entry.h"
#include "graphics/image_decoders.h"
#include "host/encoding.h"
#include "support/picture_files.h"
#include "support/run_program.h"
#include "support/spawned_program.h"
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

std::vector<std::uint8_t> file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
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
        {"--desktop 1280 /tmp", 2, "--desktop needs a size such as 1280x720"},
        {"--desktop 0x720 /tmp", 2, "--desktop needs a size"},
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
        bool stops;        // the run is stopped for want of input
        std::int64_t steps; // what the loop counted
    } cases[] = {
        {"at 5 focus out\\nat 8 focus in\\n", false, 20},
        {"at 5 focus out\\n", true, 4},
    };
    for (const auto& c : cases) {
        run_program("printf '" + std::string(c.input) + "' > " + quoted(game + "input.txt"));
        const auto r = run_program("timeout 60 " + quoted(engine_exe) + " --headless --input " +
                                   quoted(game + "input.txt") + " --dump " + quoted(game + "state.json") + " " +
                                   quoted(game));
        EXPECT_EQ(r.status, 0) << c.input << r.output;
        EXPECT_EQ(r.output.find("scripted input is used up") != std::string::npos, c.stops) << r.output;
        EXPECT_EQ(test::dumped_integer(test::file_text(game + "state.json"), "steps"), c.steps) << c.input;
    }
}

// A screen larger than the desktop opens a window of half the desktop that shows the whole
// screen scaled down, not its top-left corner.
TEST(Process, ScreenLargerThanTheDesktopIsShownWholeInAHalfDesktopWindow) {
    const std::string game = test::make_temp_folder("big-screen");
    run_program("printf 'screen = 160, 120\\n' > " + quoted(game + "project.cfg"));
    write_bytes(game + "corner.bmp", test::solid_bmp(20, 20, 0xFF0000));
    run_program("printf '*SYSTEM_START\\nlayer_create \"corner\", file=\"corner\", x=140, y=100, order=1\\nwait 10\\nend_engine\\n' > " +
                quoted(game + "main.nvs"));
    const std::string shots = test::make_temp_folder("big-screen-shots");
    const auto r = run_program(quoted(engine_exe) + " --headless --desktop 100x80 --frames 3 --capture 2 --out " +
                               quoted(shots) + " " + quoted(game));
    ASSERT_EQ(r.status, 0) << r.output;
    LayerImage frame;
    ASSERT_EQ(decode_png(file_bytes(shots + "frame_00002.png"), frame, "frame"), 0) << r.output;
    ASSERT_EQ(frame.buffer.width, 50);
    ASSERT_EQ(frame.buffer.height, 40);
    const auto pixel = [&frame](int x, int y) {
        std::uint32_t v = 0;
        std::memcpy(&v, frame.buffer.pixels.data() + 4 * (static_cast<std::size_t>(y) * 50 + static_cast<std::size_t>(x)), 4);
        return v & 0xFFFFFFu;
    };
    EXPECT_EQ(pixel(49, 39), 0xFF0000u) << "the screen's bottom-right corner";
    EXPECT_EQ(pixel(44, 34), 0xFF0000u);
    EXPECT_EQ(pixel(40, 30), 0u);
    EXPECT_EQ(pixel(0, 0), 0u);
}

// In background script mode the frame steps run on a thread of their own; headless, on the
// virtual clock, the game still runs every frame, takes its input at the same frame and draws
// the same frames on every run.
TEST(Process, BackgroundScriptModeRunsItsFramesTheSameOnEveryRun) {
    const std::string game = test::make_temp_folder("background-game");
    run_program("printf 'background_scripts = 1\\n' > " + quoted(game + "project.cfg"));
    write_bytes(game + "dot.bmp", test::solid_bmp(4, 4, 0x00FF00));
    run_program("printf '%s' " +
                quoted("global int frames, clicked_at, times[31]\n"
                       "*SYSTEM_START\n"
                       "loop 30\n"
                       "  frames += 1\n"
                       "  times[frames] = timer[0]\n"
                       "  if input_hold[1] == 1\n    clicked_at = frames\n  end\n"
                       "  layer_create \"dot\", file=\"dot\", x=frames * 2, y=10, order=1\n"
                       "  wait 1\n"
                       "end\n"
                       "end_engine\n") +
                " > " + quoted(game + "main.nvs"));
    run_program("printf 'at 12 click 5 5\\n' > " + quoted(game + "input.txt"));
    std::string dumps[2];
    std::vector<std::uint8_t> frames[2];
    for (int run = 0; run < 2; ++run) {
        const std::string out = test::make_temp_folder("background-out");
        const auto r = run_program("timeout 60 " + quoted(engine_exe) + " --headless --input " +
                                   quoted(game + "input.txt") + " --capture 20 --out " + quoted(out) +
                                   " --dump " + quoted(out + "state.json") + " " + quoted(game));
        ASSERT_EQ(r.status, 0) << r.output;
        dumps[run] = test::file_text(out + "state.json");
        frames[run] = file_bytes(out + "frame_00020.png");
    }
    EXPECT_EQ(test::dumped_integer(dumps[0], "frames"), 30) << dumps[0];
    EXPECT_EQ(test::dumped_integer(dumps[0], "clicked_at"), 12) << "the click of frame 12 is seen by frame 12";
    EXPECT_EQ(dumps[0], dumps[1]);
    EXPECT_FALSE(frames[0].empty());
    EXPECT_EQ(frames[0], frames[1]);
}

// SIGTERM and SIGINT end a game that would never end by itself the way a quit does: the state
// is still dumped, and the status is the one a shell gives for the signal.
TEST(Process, TerminationSignalsEndAnEndlessGameCleanly) {
    const struct {
        int signal;
        int status;
        const char* config;
    } cases[] = {
        {SIGTERM, 143, ""},
        {SIGINT, 130, ""},
        {SIGTERM, 143, "background_scripts = 1\\n"},  // the frame steps on a thread of their own
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + " " + c.config);
        const std::string game = test::make_temp_folder("endless-game");
        run_program("printf 'global int steps\\n*SYSTEM_START\\nloop\\n steps += 1\\n wait 1\\nend\\n' > " +
                    quoted(game + "main.nvs"));
        run_program("printf '" + std::string(c.config) + "' > " + quoted(game + "project.cfg"));
        const std::string dump = game + "state.json";
        test::SpawnedProgram engine({engine_exe, "--headless", "--real-clock", "--dump", dump, game},
                                    game + "output.txt");
        ASSERT_TRUE(engine.started());
        // Long enough to be inside the main loop, counting frames.
        EXPECT_FALSE(engine.wait_for_exit(1500).has_value()) << engine.output();
        engine.send_signal(c.signal);
        const std::optional<int> status = engine.wait_for_exit(10000);
        ASSERT_TRUE(status.has_value()) << "still running after the signal\n" << engine.output();
        EXPECT_EQ(*status, c.status) << engine.output();
        const std::string state = test::file_text(dump);
        EXPECT_GT(test::dumped_integer(state, "steps"), 0) << "the dump is written at the end\n" << engine.output();
    }
}

// Asking for the settings program where none is installed says so on the terminal and fails,
// instead of waiting in a dialog.
TEST(Process, SettingsProgramMissingIsReportedOnStderr) {
    const std::string game = test::make_temp_folder("settings-game");
    for (const std::string& ask : {std::string("--settings ") + quoted(game), quoted(game) + " -- /nvcfg"}) {
        const auto r = run_program("timeout 20 " + quoted(engine_without_compiler()) + " --headless " + ask);
        EXPECT_EQ(r.status, 1) << ask << "\n" << r.output;
        EXPECT_NE(r.output.find("the settings program is not installed"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("message box"), std::string::npos) << r.output;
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
