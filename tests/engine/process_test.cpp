// The engine as a process: command line, game folder checks, single instance.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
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
        {"--help", 0, "--project-compiler  run the compiler the game folder carries"},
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

// Windowed runs in tests: SDL's drivers that show nothing, asked for by name.
std::string windowed(const std::string& engine) {
    return "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy " + quoted(engine);
}

// A game folder of sources that ends by itself after a few frames.
std::string short_game(const std::string& stem) {
    const std::string game = test::make_temp_folder(stem);
    run_program("printf '*SYSTEM_START\\nwait 3\\nend_engine\\n' > " + quoted(game + "main.nvs"));
    return game;
}

// Holds a game's single-instance guard like a running windowed engine and reports what it is
// asked, with the private run-time folder of the test.
class InstanceProbe {
public:
    InstanceProbe(const std::string& runtime, const std::string& game) {
        pipe_ = ::popen(("echo $$; XDG_RUNTIME_DIR=" + quoted(runtime) + " exec " + quoted(NERIVO_INSTANCE_PROBE) +
                         " " + quoted(game) + " " + quoted(engine_exe)).c_str(), "r");
        pid_ = std::atoi(next_line().c_str());
    }
    ~InstanceProbe() {
        if (pipe_ == nullptr) return;
        if (pid_ > 0) ::kill(pid_, SIGTERM);
        ::pclose(pipe_);
    }
    // The next line it printed ("holding", "raised"), or "" when it ended.
    std::string next_line() {
        char line[256] = {};
        return pipe_ != nullptr && std::fgets(line, sizeof line, pipe_) != nullptr ? line : "";
    }
    int status() {
        const int s = ::pclose(pipe_);
        pipe_ = nullptr;
        return s;
    }

private:
    std::FILE* pipe_ = nullptr;
    pid_t pid_ = 0;
};

TEST(Process, SecondWindowedStartRaisesTheRunningGameAndSaysSo) {
    const std::string runtime = test::make_temp_folder("runtime");
    const std::string parent = test::make_temp_folder("instances");
    const std::string game = parent + "Game/";
    run_program("mkdir " + quoted(game) + " " + quoted(parent + "game") + " && printf '*SYSTEM_START\\nend_engine\\n' | tee " +
                quoted(game + "main.nvs") + " > " + quoted(parent + "game/main.nvs"));
    InstanceProbe probe(runtime, game);
    ASSERT_EQ(probe.next_line(), "holding\n");

    const std::string env = "XDG_RUNTIME_DIR=" + quoted(runtime) + " ";
    const auto second = run_program(env + windowed(engine_exe) + " " + quoted(game));
    EXPECT_EQ(second.status, 0) << second.output;
    EXPECT_NE(second.output.find("the game in " + game + " is already running; it was brought to the front"),
              std::string::npos)
        << second.output;
    EXPECT_EQ(probe.next_line(), "raised\n");
    EXPECT_EQ(probe.status(), 0);

    // A folder whose name differs only in letter case is another game: it runs beside it.
    InstanceProbe again(runtime, game);
    ASSERT_EQ(again.next_line(), "holding\n");
    const auto other = run_program(env + windowed(engine_exe) + " --dump " + quoted(parent + "other.json") + " " +
                                   quoted(parent + "game"));
    EXPECT_EQ(other.status, 0) << other.output;
    EXPECT_EQ(other.output.find("already running"), std::string::npos) << other.output;
    EXPECT_NE(test::file_text(parent + "other.json"), "") << "the other game ran";
}

// Headless runs have no window to bring forward: runs of one game side by side (parallel
// tests) each run to their end, whatever else holds the game.
TEST(Process, HeadlessRunsOfOneGameRunSideBySide) {
    const std::string runtime = test::make_temp_folder("runtime");
    const std::string game = short_game("headless-twice");
    InstanceProbe probe(runtime, game);
    ASSERT_EQ(probe.next_line(), "holding\n");
    const auto r = run_program("XDG_RUNTIME_DIR=" + quoted(runtime) + " " + quoted(engine_exe) +
                               " --headless --dump " + quoted(game + "state.json") + " " + quoted(game));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(test::file_text(game + "state.json"), "") << "the second run ran the game";
}

// Without a session run-time folder the guard lives in nerivo-UID in the temporary folder,
// which another user can make first: a folder that is not privately ours stops a windowed
// start with a message, and nothing is made through a planted link.
TEST(Process, GuardFolderThatIsNotPrivateStopsTheStartWithAMessage) {
    const std::string game = short_game("guard-folder");
    const struct {
        const char* name;
        const char* plant;  // shell commands; $F is the guard folder, $V a folder elsewhere
        const char* says;
    } cases[] = {
        {"made by another user", "mkdir -m 0700 \"$F\" && chown 12345 \"$F\"", "belongs to user 12345"},
        {"open to everyone", "mkdir -m 0777 \"$F\"", "mode 0777"},
        {"a link to elsewhere", "ln -s \"$V\" \"$F\"", "is a link"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string tmp = test::make_temp_folder("tmpdir");
        const std::string victim = test::make_temp_folder("victim");
        const std::string folder = tmp + "nerivo-" + std::to_string(::geteuid());
        run_program("F=" + quoted(folder) + " V=" + quoted(victim) + "; " + c.plant);
        const auto r = run_program("env -u XDG_RUNTIME_DIR TMPDIR=" + quoted(tmp) + " " + windowed(engine_exe) + " " +
                                   quoted(game));
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_NE(r.output.find("cannot check whether the game already runs: the folder " + folder), std::string::npos)
            << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
        EXPECT_EQ(run_program("ls -A " + quoted(victim)).output, "");
    }
}

// A game folder is data that players download: the compiler it carries runs only when the user
// asks for it, on the command line or in the user's own settings, never in the game's.
TEST(Process, TheCompilerAGameFolderCarriesRunsOnlyWhenTheUserAsks) {
    const struct {
        const char* name;
        const char* option;
        const char* user_setting;    // in $XDG_CONFIG_HOME/nerivo/nerivo.conf
        const char* folder_setting;  // the same file put in the game folder
        bool runs;
        const char* says = "";
    } cases[] = {
        {"nothing asked", "", nullptr, nullptr, false},
        {"the game folder asks", "", nullptr, "project_compiler = yes\n", false},
        {"the command line asks", "--project-compiler", nullptr, nullptr, true},
        {"the user's settings ask", "", "# mine\nproject_compiler = yes\n", nullptr, true},
        {"the user's settings refuse", "", "project_compiler = no\n", "project_compiler = yes\n", false},
        {"the user's setting is mistaken", "", "project_compiler = sure\n", nullptr, false,
         "nerivo.conf:1: project_compiler takes yes or no, not \"sure\""},
        {"the user's setting is misspelt", "", "\nproject_compile = yes\n", nullptr, false,
         "nerivo.conf:2: unknown setting \"project_compile\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string game = short_game("carried-compiler");
        const std::string config = test::make_temp_folder("config");
        run_program("mkdir -p " + quoted(game + "system/NVCom") + " && printf '#!/bin/sh\\ntouch \"%s\"\\nexit 1\\n' " +
                    quoted(game + "ran") + " > " + quoted(game + "system/NVCom/NVCom") + " && chmod +x " +
                    quoted(game + "system/NVCom/NVCom"));
        const auto put = [](const std::string& folder, const char* text) {
            run_program("mkdir -p " + quoted(folder + "nerivo") + " && printf '" + text + "' > " +
                        quoted(folder + "nerivo/nerivo.conf"));
        };
        if (c.user_setting != nullptr) put(config, c.user_setting);
        if (c.folder_setting != nullptr) {
            put(game, c.folder_setting);
            put(game + ".config/", c.folder_setting);
        }
        const auto r = run_program("XDG_CONFIG_HOME=" + quoted(config) + " " + quoted(engine_exe) +
                                   " --headless --frames 10 " + c.option + " " + quoted(game));
        EXPECT_EQ(run_program("test -e " + quoted(game + "ran")).status == 0, c.runs) << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
        if (!c.runs) {
            EXPECT_EQ(r.status, 0) << "the installed nvcom compiled the game\n" << r.output;
            EXPECT_NE(r.output.find("the installed nvcom is used instead"), std::string::npos) << r.output;
        }
    }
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
        // No frame ends while paused, so the state a line waits for cannot come: the next
        // state-keyed line acts anyway (this game has no message to wait for).
        {"after 5 focus out\\non click_wait focus in\\n", false, 20},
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
        const char* wait;  // in the script's loop
    } cases[] = {
        {SIGTERM, 143, "", " wait 1\\n"},
        {SIGINT, 130, "", " wait 1\\n"},
        {SIGTERM, 143, "background_scripts = 1\\n", " wait 1\\n"},  // the frame steps on a thread of their own
        {SIGTERM, 143, "", ""},  // a loop that never waits never reaches a check: the grace ends it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + " " + c.config + c.wait);
        const std::string game = test::make_temp_folder("endless-game");
        run_program("printf 'global int steps\\n*SYSTEM_START\\nloop\\n steps += 1\\n" + std::string(c.wait) +
                    "end\\n' > " + quoted(game + "main.nvs"));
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
        if (*c.wait == '\0') continue;  // ended where it stood: no dump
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
