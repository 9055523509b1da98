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

TEST(InputScript, DesktopLineReadsBack) {
    std::vector<ScriptedInput> parsed;
    std::string error;
    // format_desktop_line writes the line that parse_input_script reads back as a desktop event,
    // with the width in x and the height in y.
    ASSERT_TRUE(parse_input_script(format_desktop_line(1280, 800), parsed, error)) << error;
    ASSERT_EQ(parsed.size(), 1u);
    EXPECT_EQ(parsed[0].kind, Kind::desktop);
    EXPECT_EQ(parsed[0].x, 1280);
    EXPECT_EQ(parsed[0].y, 800);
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

// Reads the file line by line with the newlines dropped; a file that cannot be opened gives an
// empty list.
std::vector<std::string> lines_of(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(InputRecordingFile, EachEventGoesToTheFrameThatSeesIt) {
    const std::string path = test::make_temp_folder("recording") + "play.input";
    InputRecordingFile recorder;
    std::string error;
    // open writes a comment line and a desktop line from the DesktopInfo before any event line.
    ASSERT_TRUE(recorder.open(path, DesktopInfo{1280, 800, 32, 60}, error)) << error;
    // Events recorded before end_frame(1) belong to frame 1; each line's count is taken from the
    // previous line's frame, starting from 0, so the first line is "after 1".
    recorder.record(Event{EventKind::mouse_move, 0, 10, 20});
    recorder.record(Event{EventKind::mouse_down, 1, 10, 20});  // where the pointer was seen
    recorder.frame_state(FrameState{1});
    recorder.end_frame(1);
    recorder.frame_state(FrameState{2});
    recorder.end_frame(2);
    // After frame 2 the pointer has moved to 12,20 with no move event, so the recorder writes a
    // move before the up, at frame 3, which is 2 after frame 1.
    recorder.record(Event{EventKind::mouse_up, 1, 12, 20});     // moved without an event
    // The Alt modifier does not appear in the written line, which reads only "down enter".
    recorder.record(Event{.kind = EventKind::key_down, .code = 0x0D, .modifiers = modifier_alt});
    // The echoed resize is not written and the 900x500 one is; the move in window 2 is not written
    // either.
    recorder.record(Event{.kind = EventKind::resized, .x = 800, .y = 450, .echo = true});  // the engine's own size
    recorder.record(Event{.kind = EventKind::resized, .x = 900, .y = 500});
    recorder.record(Event{.kind = EventKind::mouse_move, .x = 1, .y = 1, .window = 2});   // a sub window
    recorder.record(Event{.kind = EventKind::close_requested, .window = 1});
    recorder.record_answer(1);
    recorder.record(Event{.kind = EventKind::files_dropped, .paths = {"/a", "/b c"}});
    recorder.frame_state(FrameState{3});
    recorder.end_frame(3);
    // A terminate after end_frame(3) is seen by frame 4, one after the last lines, and is written
    // as quit.
    recorder.record(Event{EventKind::terminate, 15});
    recorder.close();
    // Each line is counted from the one before: frames 1, 1, 3, 3, ... and 4 for the quit.
    const std::vector<std::string> expected = {
        "after 1 move 10 20",     "after 0 down left", "after 2 move 12 20", "after 0 up left",
        "after 0 down enter",     "after 0 resize 900 500", "after 0 close 1", "after 0 answer 1",
        "after 0 drop \"/a\"",   "after 0 drop \"/b c\"", "after 1 quit",
    };
    std::vector<std::string> lines = lines_of(path);
    ASSERT_GE(lines.size(), 2u);
    // The header comment and the desktop line from open are checked and then stripped, so only
    // event lines are compared.
    EXPECT_EQ(lines[0][0], '#');
    EXPECT_EQ(lines[1], "desktop 1280x800");
    lines.erase(lines.begin(), lines.begin() + 2);
    EXPECT_EQ(lines, expected);
}

}  // namespace
}  // namespace nv::host
