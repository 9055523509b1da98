// The system information report, the diagnostic trace and the command trace.
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "devtools/system_report.h"
#include "engine/engine.h"
#include "host/encoding.h"
#include "host/headless/headless_host.h"
#include "support/run_program.h"
#include "support/test_engine.h"

namespace nv {
namespace {

using test::quoted;
using test::run_program;

// The report of this machine, as the headless host describes its desktop: every line in its
// order and format.
TEST(SystemReport, LinesOnThisMachineMatchTheirFormats) {
    // The 8-bit 640x480 mode is offered here but does not appear in the expected DISPLAYMODE
    // lines; SCREEN reports the 1920x1080 mode at 60Hz, although that mode is listed at 75 Hz.
    host::HeadlessOptions options;
    options.display_modes = {{640, 480, 8, 60}, {1280, 720, 32, 60}, {1920, 1080, 32, 75}};
    test::TestEngine t(options);
    const std::vector<std::string> lines = system_report_lines(gather_system_facts(t.engine()));
    // The report is in Shift_JIS; these two bytes are the marker that begins each device line,
    // converted to UTF-8 so the patterns can be written in UTF-8.
    const std::string triangle = host::sjis_to_utf8("\x81\xA5");
    // One regular expression per line, in order, and regex_match must cover the whole line; values
    // that vary by machine (cores, memory, names) are matched by pattern, while DirectX_VER is
    // always 0.
    const std::vector<std::string> formats = {
        R"(OS_VER = \d+)", R"(CPU_NAME = .*)", R"(CPU_MMX = [01])", R"(CPU_SSE = [01])", R"(CPU_SSE2 = [01])",
        R"(CPU_CORENUM = [1-9]\d*)", R"(CPU_COREUSE = [1-9]\d*)", R"(DirectX_VER = 0)", R"(MEM_TOTAL = [1-9]\d* MB)",
        R"(MEM_AVAIL = \d+ MB)", R"(SCREEN = 1920 x 1080 x 32 bit \(60Hz\))", R"(ADMIN = [01])", "VIDEO",
        triangle + R"( Name: DISPLAY1 \[.*\] DP)", R"(SOUND\[OUTPUT\])", R"(SOUND\[INPUT\])", "DISPLAYMODE",
        R"(\[  0\]1280x 720 32 bit \(60 Hz\))", R"(\[  1\]1920x1080 32 bit \(75 Hz\))"};
    // ASSERT so the loop below never indexes past either vector.
    ASSERT_EQ(lines.size(), formats.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string line = host::sjis_to_utf8(lines[i]);
        EXPECT_TRUE(std::regex_match(line, std::regex(formats[i]))) << "line " << i + 1 << ": " << line;
    }
}

TEST(SystemReport, SoundDevicesAndScreensWithTheirFormats) {
    // Facts built by hand, with no engine, so each formatting rule can be checked against fixed
    // values.
    SystemFacts f;
    f.screen = {800, 600, 16, 50};
    f.administrator = true;
    // Monitors are numbered DISPLAY1, DISPLAY2 by position and their names appear in brackets; the
    // expected lines end in DP for the first and D for the second.
    f.monitors = {{}, {}};
    f.monitors[0].name = "left";
    f.monitors[1].name = "right";
    // The expected lines show 48000 reported as 44.1kHz, 22050 as 22.05kHz and the 8000 input as
    // Disable; one channel reads Mono and two read Stereo; the second field is the device's index
    // within its own list.
    f.outputs = {{"Speakers", 2, 48000}, {"Phone", 1, 22050}};
    f.inputs = {{"Mic", 1, 8000}};
    std::vector<std::string> lines;
    for (const std::string& l : system_report_lines(f)) lines.push_back(host::sjis_to_utf8(l));
    const std::string triangle = host::sjis_to_utf8("\x81\xA5");
    const std::vector<std::string> expected_tail = {
        "SCREEN = 800 x 600 x 16 bit (-1Hz)",  // a refresh below 60 reads as -1
        "ADMIN = 1",
        "VIDEO",
        triangle + " Name: DISPLAY1 [left] DP",
        triangle + " Name: DISPLAY2 [right] D",
        "SOUND[OUTPUT]",
        triangle + " Name: Speakers, 0, 44.1kHz(16-bit), Stereo",
        triangle + " Name: Phone, 1, 22.05kHz(16-bit), Mono",
        "SOUND[INPUT]",
        triangle + " Name: Mic, 0, Disable, Mono",
        "DISPLAYMODE",
    };
    // Only the tail from SCREEN on is compared; ASSERT_GE keeps the iterator subtraction below in
    // range.
    ASSERT_GE(lines.size(), expected_tail.size());
    EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<std::ptrdiff_t>(expected_tail.size()), lines.end()),
              expected_tail);
}

// A small game folder that ends by itself, with the player's drawing method in nvcfg.dat
// (0: GPU, 2: software).
std::string game_with_drawing_method(const std::string& stem, std::uint8_t method) {
    const std::string game = test::make_temp_folder(stem);
    // The script ends after a 2-frame wait, well under the 20-frame cap the callers pass.
    std::ofstream(game + "main.nvs") << "*SYSTEM_START\n    wait 2\n    end_engine\n";
    // 64 zero bytes; byte 32 (4 * 8) is the low byte of the value at index 8, the drawing method,
    // and every other value stays 0.
    std::vector<char> settings(64, 0);
    settings[4 * 8] = static_cast<char>(method);
    std::ofstream(game + "nvcfg.dat", std::ios::binary).write(settings.data(), static_cast<std::streamsize>(settings.size()));
    // A leftover report is planted so the test can see whether a start removes it.
    std::ofstream(game + "info.txt") << "a report of an earlier start\n";
    return game;
}

// A GPU start removes the stale report file and, with --trace, writes the report to the trace
// in the cache folder; a software start leaves the file and writes no report.
TEST(SystemReport, GpuStartRemovesInfoFileAndTracesTheReport) {
    struct Case {
        std::uint8_t method;
        bool gpu;
    };
    // Method 0 is a GPU start and method 2 a software start, as the helper's comment gives them.
    for (const Case c : {Case{0, true}, Case{2, false}}) {
        SCOPED_TRACE(c.gpu ? "GPU start" : "software start");
        const std::string game = game_with_drawing_method("gpu_start", c.method);
        const std::string cache = game + "cache";
        // The game folder becomes the current directory and is passed as "."; XDG_CACHE_HOME moves
        // the cache inside the game folder, where trace.log is looked for under nerivo/.
        const auto r = run_program("cd " + quoted(game) + " && XDG_CACHE_HOME=" + quoted(cache) + " " +
                                   quoted(NERIVO_EXE) + " --headless --trace --frames 20 .");
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(std::filesystem::exists(game + "info.txt"), !c.gpu) << r.output;
        const std::string trace = test::file_text(cache + "/nerivo/trace.log");
        // The trace has "start: " on both kinds of start; the report lines (DirectX_VER,
        // DISPLAYMODE) must appear only on the GPU start.
        EXPECT_NE(trace.find("start: "), std::string::npos) << trace;
        EXPECT_EQ(trace.find("DirectX_VER = 0") != std::string::npos, c.gpu) << trace;
        EXPECT_EQ(trace.find("DISPLAYMODE") != std::string::npos, c.gpu) << trace;
        std::error_code ignored;
        std::filesystem::remove_all(game, ignored);
    }
}

TEST(SystemReport, NoTraceFileWithoutTheOption) {
    const std::string game = game_with_drawing_method("no_trace", 0);
    const auto r = run_program("cd " + quoted(game) + " && XDG_CACHE_HOME=" + quoted(game + "cache") + " " +
                               quoted(NERIVO_EXE) + " --headless --frames 20 .");
    EXPECT_EQ(r.status, 0) << r.output;
    // Without --trace nothing creates the cache folder at all.
    EXPECT_FALSE(std::filesystem::exists(game + "cache")) << r.output;
    std::error_code ignored;
    std::filesystem::remove_all(game, ignored);
}

#ifdef NVDUMP_EXE
// The command trace names every command run, in order, with its frame, thread, script and line.
TEST(CommandTrace, HeadlessRunListsEveryCommandWithThreadScriptAndLine) {
    const std::string game = test::make_temp_folder("command_trace");
    std::ofstream(game + "main.nvs") << "*SYSTEM_START\n"
                                        "    global int n = 0\n"
                                        "    loop 2\n"
                                        "        n += 1\n"
                                        "    end\n"
                                        "    wait frames=1\n"
                                        "    end_engine\n";
    // stderr is discarded so only the tool's standard output is parsed.
    const auto r = run_program(quoted(NVDUMP_EXE) + " --trace " + quoted(game) + " --frames 20 2>/dev/null");
    EXPECT_EQ(r.status, 0) << r.output;
    // Fields are separated by two spaces; the groups are frame, thread, line and command, and
    // output lines of any other shape are skipped.
    const std::regex line(R"(frame (\d+)  thread (\S+)  main\.nvs:(\d+)  (\S+))");
    std::vector<std::string> seen;
    std::istringstream in(r.output);
    for (std::string l; std::getline(in, l);) {
        std::smatch m;
        if (!std::regex_match(l, m, line)) continue;
        EXPECT_EQ(m[2], "SYSTEM") << l;
        // Each trace line is reduced to "frame line command" for the comparison below.
        seen.push_back(m[1].str() + " " + m[3].str() + " " + m[4].str());
    }
    // The wait lets the frame end; the next command runs in frame 2.
    const std::vector<std::string> expected = {"1 3 loop_begin", "1 4 assign", "1 5 loop_end", "1 4 assign",
                                               "1 5 loop_end",   "1 6 wait",   "2 7 end_engine"};
    EXPECT_EQ(seen, expected) << r.output;
    std::error_code ignored;
    std::filesystem::remove_all(game, ignored);
}

#endif  // NVDUMP_EXE

}  // namespace
}  // namespace nv
