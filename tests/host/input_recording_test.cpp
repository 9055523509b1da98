// The input file format written back (what --record writes) and the recorder's choice of frame
// and events.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "host/headless/input_recorder.h"
#include "host/headless/input_script.h"
#include "support/test_engine.h"

namespace nv::host {
namespace {

using Kind = ScriptedInput::Kind;

TEST(InputScript, WrittenLinesParseBackToTheSameInput) {
    const auto input = [](std::uint64_t frame, Kind kind, int code = 0, int x = 0, int y = 0, std::string path = {}) {
        ScriptedInput s;
        s.frame = frame;
        s.kind = kind;
        s.code = code;
        s.x = x;
        s.y = y;
        s.path = std::move(path);
        return s;
    };
    const ScriptedInput cases[] = {
        input(3, Kind::move, 0, -5, 700),
        input(3, Kind::down, 0x01),
        input(4, Kind::up, 0x0D),
        input(4, Kind::down, 0xBA),  // a key without a name
        input(4, Kind::down, 0xA4),
        input(5, Kind::wheel, -2),
        input(6, Kind::answer, 1),
        input(7, Kind::focus_out),
        input(7, Kind::resize, 0, 800, 600),
        input(8, Kind::maximize),
        input(8, Kind::restore),
        input(9, Kind::close, 2),
        input(9, Kind::drop, 0, 0, 0, "/home/a b/\"x\" #1\\y.png"),
        input(10, Kind::quit),
        input(0, Kind::desktop, 0, 1280, 800),
    };
    for (const ScriptedInput& c : cases) {
        const std::string line = format_input_line(c);
        SCOPED_TRACE(line);
        std::vector<ScriptedInput> parsed;
        std::string error;
        ASSERT_TRUE(parse_input_script(line, parsed, error)) << error;
        ASSERT_EQ(parsed.size(), 1u);
        EXPECT_EQ(parsed[0].frame, c.frame);
        EXPECT_EQ(parsed[0].kind, c.kind);
        EXPECT_EQ(parsed[0].code, c.code);
        EXPECT_EQ(parsed[0].x, c.x);
        EXPECT_EQ(parsed[0].y, c.y);
        EXPECT_EQ(parsed[0].path, c.path);
    }
}

TEST(InputScript, BadWindowLinesNameTheLine) {
    const char* bad[] = {"at 3 close 4", "at 3 drop /tmp/x", "at 3 drop \"/tmp/x", "at 3 resize 0 5",
                         "desktop 12", "desktop 0x10", "at 3 maximize now"};
    for (const char* line : bad) {
        std::vector<ScriptedInput> events;
        std::string error;
        EXPECT_FALSE(parse_input_script(std::string("at 1 quit\n") + line, events, error)) << line;
        EXPECT_NE(error.find("input line 2"), std::string::npos) << error;
    }
}

std::vector<std::string> lines_of(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(InputRecorder, EachEventGoesToTheFrameThatSeesIt) {
    const std::string path = test::make_temp_folder("recording") + "play.input";
    InputRecorder recorder;
    std::string error;
    ASSERT_TRUE(recorder.open(path, DesktopInfo{1280, 800, 32, 60}, error)) << error;
    recorder.record(Event{EventKind::mouse_move, 0, 10, 20});
    recorder.record(Event{EventKind::mouse_down, 1, 10, 20});  // where the pointer was seen
    recorder.end_frame(1);
    recorder.end_frame(2);
    recorder.record(Event{EventKind::mouse_up, 1, 12, 20});     // moved without an event
    recorder.record(Event{.kind = EventKind::key_down, .code = 0x0D, .modifiers = modifier_alt});
    recorder.record(Event{.kind = EventKind::resized, .x = 800, .y = 450, .echo = true});  // the engine's own size
    recorder.record(Event{.kind = EventKind::resized, .x = 900, .y = 500});
    recorder.record(Event{.kind = EventKind::mouse_move, .x = 1, .y = 1, .window = 2});   // a sub window
    recorder.record(Event{.kind = EventKind::close_requested, .window = 1});
    recorder.record_answer(1);
    recorder.record(Event{.kind = EventKind::files_dropped, .paths = {"/a", "/b c"}});
    recorder.end_frame(3);
    recorder.record(Event{EventKind::terminate, 15});
    recorder.close();
    const std::vector<std::string> expected = {
        "at 1 move 10 20", "at 1 down left",  "at 3 move 12 20",  "at 3 up left",       "at 3 down enter",
        "at 3 resize 900 500", "at 3 close 1", "at 3 answer 1",   "at 3 drop \"/a\"",  "at 3 drop \"/b c\"",
        "at 4 quit",
    };
    std::vector<std::string> lines = lines_of(path);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0][0], '#');
    EXPECT_EQ(lines[1], "desktop 1280x800");
    lines.erase(lines.begin(), lines.begin() + 2);
    EXPECT_EQ(lines, expected);
}

}  // namespace
}  // namespace nv::host
