// Input files keyed to the game's state: reading the lines, playing them against the states a
// game reports frame by frame, and writing a player's input as such lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <optional>
#include <string>
#include <vector>

#include "host/headless/input_script.h"
#include "host/headless/state_keyed_input.h"
#include "host/input_script_writer.h"

namespace nv::host {
namespace {

using C = InputCondition::Kind;

TEST(StateKeyedInputScript, LinesReadBackAsTheyAreWritten) {
    // The cases show the parser's defaults. Click_wait and message_end lines with no number get 0,
    // and idle and choice get 30. A missing +FRAMES gets 1. Key names are written back in lower
    // case and hex codes in upper case. "close 0" is written as quit. A # comment is dropped, but
    // a # inside quotes is kept.
    const struct {
        const char* line;
        InputCondition when;
        const char* action;  // as written back
    } cases[] = {
        {"on click_wait click 640 600", {C::click_wait, 0, 1}, "click 640 600"},
        {"on click_wait 3 +40 key Enter", {C::click_wait, 3, 40}, "key enter"},
        {"on message_end 2 down right", {C::message_end, 2, 1}, "down right"},
        {"on message_end +2 up x1", {C::message_end, 0, 2}, "up x1"},
        {"on idle move 1 2", {C::idle, 30, 1}, "move 1 2"},
        {"on choice 12 +5 click 3 4", {C::choice, 12, 5}, "click 3 4"},
        {"after 0 up left", {C::after, 0, 1}, "up left"},
        {"after 15 answer 1", {C::after, 15, 1}, "answer 1"},
        {"on click_wait down 0xba", {C::click_wait, 0, 1}, "down 0xBA"},
        {"after 2 joystick 1 0 65535 0x5", {C::after, 2, 1}, "joystick 1 0 65535 0x5"},
        {"after 1 wheel -2", {C::after, 1, 1}, "wheel -2"},
        {"on choice focus out", {C::choice, 30, 1}, "focus out"},
        {"after 9 quit   # the end", {C::after, 9, 1}, "quit"},
        {"after 3 resize 800 600", {C::after, 3, 1}, "resize 800 600"},
        {"on idle maximize", {C::idle, 30, 1}, "maximize"},
        {"after 0 restore", {C::after, 0, 1}, "restore"},
        {"after 1 minimize", {C::after, 1, 1}, "minimize"},
        {"after 1 close 2", {C::after, 1, 1}, "close 2"},
        {"after 1 close 0", {C::after, 1, 1}, "quit"},
        {R"(after 1 drop "/home/a b/\"x\" #1\\y.png" # dropped)", {C::after, 1, 1}, R"(drop "/home/a b/\"x\" #1\\y.png")"},
    };
    for (const auto& c : cases) {
        InputScript script;
        std::string error;
        // The leading "at" line makes the case line number 2 and checks that keyed lines leave
        // timed ones alone.
        ASSERT_TRUE(parse_input_script(std::string("at 1 key A\n") + c.line, script, error)) << c.line << ": " << error;
        ASSERT_EQ(script.keyed.size(), 1u) << c.line;
        const StateKeyedLine& line = script.keyed[0];
        EXPECT_EQ(line.line, 2) << c.line;
        EXPECT_EQ(line.when, c.when) << c.line;
        EXPECT_EQ(format_action(line.actions), c.action) << c.line;
        // "key A" on an "at" line becomes two timed events, a down and an up.
        EXPECT_EQ(script.timed.size(), 2u) << "the \"at\" line stays as it was";

        // Written and read again, the line is the same.
        InputScript again;
        // Writing the line back out must give text that parses to the same condition and actions.
        ASSERT_TRUE(parse_input_script(format_input_line(line), again, error)) << format_input_line(line) << ": " << error;
        ASSERT_EQ(again.keyed.size(), 1u);
        EXPECT_EQ(again.keyed[0].when, line.when) << format_input_line(line);
        EXPECT_EQ(again.keyed[0].actions, line.actions) << format_input_line(line);
    }
}

// The examples of the guide to running games read as input files: whole files, and the list of
// actions, each as an action of an "after" line.
TEST(StateKeyedInputScript, ExamplesOfTheGuideAreReadWithoutError) {
    // Reads the guide from the source tree and takes only the text from the "## Scripted input"
    // heading to the next "## " heading. If there is no later heading, section_end is npos and the
    // section runs to the end.
    std::ifstream in(std::string(NERIVO_SOURCE_DIR) + "/docs/running-games.md");
    std::stringstream doc;
    doc << in.rdbuf();
    const std::string text = doc.str();
    const std::size_t section = text.find("## Scripted input");
    ASSERT_NE(section, std::string::npos);
    const std::size_t section_end = text.find("\n## ", section + 1);
    int examples = 0;
    // Each example is a fenced block opened by "\n```\n", and open + 5 skips that fence.
    // Restarting from close + 1 begins past the closing fence's own newline, so that fence is
    // never taken as the next opening.
    for (std::size_t open = text.find("\n```\n", section); open < section_end; open = text.find("\n```\n", open)) {
        const std::size_t close = text.find("\n```\n", open + 5);
        ASSERT_LT(close, section_end);
        std::istringstream lines(text.substr(open + 5, close - open - 5));
        std::string file, line;
        while (std::getline(lines, line)) {
            std::string first;
            std::istringstream(line) >> first;
            // Lines that are not whole input lines are taken as bare actions from the guide's
            // list, and an "after 0 " prefix turns them into lines the parser accepts.
            const bool whole_line = first == "at" || first == "on" || first == "after" || first.starts_with("#");
            file += (whole_line ? "" : "after 0 ") + line + "\n";
        }
        InputScript script;
        std::string error;
        EXPECT_TRUE(parse_input_script(file, script, error)) << error;
        ++examples;
        open = close + 1;
    }
    // The section must hold exactly three fenced examples.
    EXPECT_EQ(examples, 3);
}

TEST(StateKeyedInputScript, BadLinesNameTheLineAndTheReason) {
    const struct {
        const char* line;
        const char* reason;
    } cases[] = {
        {"on", "expected click_wait"},
        {"on someday key A", "expected click_wait"},
        {"on click_wait", "expected an action"},
        {"on click_wait 4", "expected an action"},
        {"on click_wait 0 click 1 2", "counted from 1"},
        {"on idle 0 key A", "still frames from 1"},
        {"on click_wait +0 key A", "+FRAMES"},
        {"on click_wait 3 +x key A", "+FRAMES"},
        {"on click_wait 2 3 key A", "unknown action \"3\""},
        {"on click_wait key NoSuchKey", "unknown key"},
        {"on click_wait down 0x100", "unknown key"},
        {"on choice click 1", "expected X and Y"},
        {"after key A", "after FRAMES ACTION"},
        {"after -1 key A", "after FRAMES ACTION"},
        {"after 3", "after FRAMES ACTION"},
        {"after 3 key A B", "unexpected \"B\""},
        {"at click_wait key A", "begin with \"on\""},
        {"when 3 key A", "beginning with \"at\", \"on\", \"after\" or \"desktop\""},
    };
    for (const auto& c : cases) {
        InputScript script;
        std::string error;
        EXPECT_FALSE(parse_input_script(std::string("at 1 quit\n") + c.line, script, error)) << c.line;
        EXPECT_NE(error.find("input line 2: "), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.line << " -> " << error;
    }
    // Parsing into a plain list of frame events refuses state-keyed lines, still naming the line.
    std::vector<ScriptedInput> frames_only;
    std::string error;
    EXPECT_FALSE(parse_input_script("at 1 quit\non click_wait key A\n", frames_only, error));
    EXPECT_NE(error.find("input line 2"), std::string::npos) << error;
}

// The states of a made-up game, one character a frame:
//   .  text appears (a message is shown, the picture changes)
//   -  a message is on its way but nothing is drawn this frame (slow text)
//   c  a message waits for a click inside it      e  a message waits for a click at its end
//   _  the screen is still and no message is shown
//   #  the picture changes without a message (an animation)
// A run of c or e is one click wait; a new run is the next one.
std::vector<FrameState> game_states(const std::string& frames) {
    // A frame is part of a new click wait only when it starts a run of c or e. So "..ccc..eee"
    // counts wait 1 on frames 3–5 and wait 2 on frames 8–10, and frames 8–10 also count message
    // end 1. Frames are numbered from 1.
    std::vector<FrameState> states;
    FrameState s;
    char before = ' ';
    for (const char c : frames) {
        ++s.frame;
        const bool waiting = c == 'c' || c == 'e';
        if (waiting && c != before) {
            ++s.click_waits;
            if (c == 'e') ++s.message_ends;
        }
        s.click_waiting = waiting;
        s.message_end_waiting = c == 'e';
        s.message_shown = c == '.' || c == '-' || waiting;
        s.picture_changed = c == '.' || c == '#';
        states.push_back(s);
        before = c;
    }
    return states;
}

// "FRAME ACTION" for each event, as the frame that sees it.
std::string described(const std::vector<ScriptedInput>& events) {
    std::string text;
    // The frame is printed by hand in front, and the copy passed to format_action has its frame
    // cleared.
    for (ScriptedInput e : events) {
        const std::uint64_t frame = e.frame;
        e.frame = 0;
        text += std::to_string(frame) + " " + format_action({e}) + "\n";
    }
    return text;
}

struct Played {
    std::string events;
    std::string notes;
};

// Plays the file against the states: start, then frame_ended once per state. The stable sort
// orders events by frame and keeps the order in which each frame's events were released.
Played play(const std::string& file, const std::string& frames) {
    InputScript script;
    std::string error;
    EXPECT_TRUE(parse_input_script(file, script, error)) << error;
    StateKeyedInputPlayer player(script.keyed);
    std::vector<ScriptedInput> due;
    std::vector<std::string> notes;
    player.start(due);
    for (const FrameState& s : game_states(frames)) player.frame_ended(s, due, notes);
    std::stable_sort(due.begin(), due.end(), [](const ScriptedInput& a, const ScriptedInput& b) { return a.frame < b.frame; });
    Played p{described(due), {}};
    for (const std::string& n : notes) p.notes += n + "\n";
    return p;
}

TEST(StateKeyedInputPlayer, LinesActWhenTheGameReachesTheirState) {
    // The delay counts from the frame a wait begins. In "..cccc..cccc" wait 2 begins on frame 9,
    // and +3 puts the key down on 12 and up on 13. A click is a move and a down on one frame and
    // the up on the next.
    const struct {
        const char* name;
        const char* file;
        const char* frames;
        const char* events;
    } cases[] = {
        {"each click wait in turn, a frame after it begins",
         "on click_wait click 5 6\non click_wait key Enter\n",
         "...eeeeeee...eeeee",  // waits begin at the ends of frames 4 and 14
         "5 move 5 6\n5 down left\n6 up left\n15 down enter\n16 up enter\n"},
        {"a numbered click wait, with a delay",
         "on click_wait 2 +3 key A\n", "..cccc..cccc", "12 down A\n13 up A\n"},
        {"the game already waits when the line's turn comes",
         "on choice 2 key A\non click_wait key B\n", "__eeeeeeee", "3 down A\n4 up A\n5 down B\n6 up B\n"},
        {"message_end skips the click waits inside a message",
         "on message_end key A\non message_end 2 key B\n", "..ccc..eee..ccc..eee",
         "9 down A\n10 up A\n19 down B\n20 up B\n"},
        {"idle counts still frames; slow text is not still, a click wait is",
         "on idle 4 key A\n", "..--..--eeeeeeee", "13 down A\n14 up A\n"},
        {"choice wants no message: click waits do not count",
         "on choice 3 key A\n", "..eeeee__##___", "15 down A\n16 up A\n"},
        {"after counts from the line before; idle only after its action",
         "after 5 key A\nafter 0 key B\non idle 2 key C\n", "__________",
         "5 down A\n5 down B\n6 up A\n6 up B\n8 down C\n9 up C\n"},
        {"a line waits for the frame after the one before acted",
         "on click_wait 1 key A\non click_wait 1 key B\n", "eeeeee", "2 down A\n3 up A\n4 down B\n5 up B\n"},
    };
    for (const auto& c : cases) {
        const Played p = play(c.file, c.frames);
        EXPECT_EQ(p.events, c.events) << c.name;
        // No case here should leave a note.
        EXPECT_EQ(p.notes, "") << c.name;
    }
}

TEST(StateKeyedInputPlayer, ClickWaitThatWentByIsSkippedWithANote) {
    const Played p = play("on click_wait 2 key A\non click_wait 1 key B\non click_wait key C\n", "..eee..eee..eee");
    EXPECT_EQ(p.events, "9 down A\n10 up A\n14 down C\n15 up C\n");
    EXPECT_NE(p.notes.find("input line 2 (on click_wait 1): that click wait went by"), std::string::npos) << p.notes;
    EXPECT_NE(p.notes.find("the game is at click wait 2"), std::string::npos) << p.notes;
}

TEST(StateKeyedInputPlayer, ALineThatWaitsVeryLongIsReportedOnce) {
    // Only one run of e is ever seen, so the game stays at click wait 1. The wait goes on 100
    // frames past the point that is reported, yet the note appears once.
    const Played p = play("on click_wait 5 key A\n", ".." + std::string(StateKeyedInputPlayer::long_wait_frames + 100, 'e'));
    EXPECT_EQ(p.events, "");
    EXPECT_EQ(p.notes,
              "input line 1 (on click_wait 5) has waited 3600 frames; the game is at click wait 1 and waits for a "
              "click, still for 3598 frames\n");
}

TEST(StateKeyedInputPlayer, StalledGameTakesTheNextLineAtOnce) {
    InputScript script;
    std::string error;
    ASSERT_TRUE(parse_input_script("on click_wait 9 focus in\nafter 2 key A\n", script, error)) << error;
    StateKeyedInputPlayer player(script.keyed);
    std::vector<ScriptedInput> due;
    // release_next gives out the next line's actions at the given frame whatever the game's state:
    // the focus event at 40, and the "after 2" line at 42 and 43.
    ASSERT_TRUE(player.release_next(40, due));
    EXPECT_EQ(described(due), "40 focus in\n42 down A\n43 up A\n");
    EXPECT_TRUE(player.used_up());
    // Once every line is used up, there is nothing more to release.
    EXPECT_FALSE(player.release_next(41, due));
}

// A player's input, recorded against a game's states, played back against the same states:
// every event comes back at its frame, and the lines say what the player answered.
TEST(InputRecorder, RecordedInputPlaysBackAtTheSameFrames) {
    struct Input {
        std::uint64_t frame;
        ScriptedInput event;
    };
    const auto down = [](int code) { return ScriptedInput{0, ScriptedInput::Kind::down, code}; };
    const auto up = [](int code) { return ScriptedInput{0, ScriptedInput::Kind::up, code}; };
    const auto move = [](int x, int y) { return ScriptedInput{0, ScriptedInput::Kind::move, 0, x, y}; };
    // Expected lines in the first case: the move at 3 comes before any wait, so it is "after 3".
    // Wait 1 begins on frame 4, so the click at 8 is +4. Wait 2 begins on 15, so enter at 17 is
    // +2. Wait 3 begins on 27, so ctrl down at 30 is +3, and its up is 3 frames later.
    const struct {
        const char* name;
        const char* frames;
        std::vector<Input> inputs;
        const char* lines;
    } cases[] = {
        {"clicks in click waits, a key held over frames",
         "...eeeeeeee...cccccccc....eeeeeeeeeeee",
         {{3, move(9, 9)}, {8, down(1)}, {9, up(1)}, {17, down(13)}, {18, up(13)}, {30, down(0x11)}, {33, up(0x11)}},
         "after 3 move 9 9\non click_wait 1 +4 key left\non click_wait 2 +2 key enter\non click_wait 3 +3 down ctrl\n"
         "after 3 up ctrl\n"},
        {"a choice with the mouse, and moves within a frame kept as the last",
         "..eeee.....______________##_______________________",
         {{5, down(1)}, {6, up(1)}, {25, move(1, 1)}, {25, move(30, 20)}, {30, move(31, 21)}, {42, move(32, 22)},
          {42, down(1)}, {43, up(1)}, {47, down(0xBA)}, {48, up(0xBA)}},
         "on click_wait 1 +2 key left\non choice 13 move 30 20\nafter 5 move 31 21\non choice 11 click 32 22\n"
         "after 5 key 0xBA\n"},
        {"a choice only when no earlier still run since the last line was as long",
         "_______________##______________", {{30, down(0x41)}, {31, up(0x41)}}, "after 30 key A\n"},
        {"a still screen with a message is no choice", "..------------------",
         {{15, down(13)}, {16, up(13)}}, "after 15 key enter\n"},
    };
    for (const auto& c : cases) {
        const std::vector<FrameState> states = game_states(c.frames);
        InputRecorder recorder;
        std::string text;
        std::vector<ScriptedInput> given;
        std::size_t next = 0;
        for (std::uint64_t frame = 1; frame <= states.size(); ++frame) {
            // A frame's inputs reach the recorder before that frame's state, matching the order
            // the player sees them in.
            for (; next < c.inputs.size() && c.inputs[next].frame == frame; ++next) {
                recorder.input(c.inputs[next].event);
                // A pointer that moves twice within a frame is seen where it ends.
                if (!given.empty() && given.back().frame == frame && given.back().kind == ScriptedInput::Kind::move &&
                    c.inputs[next].event.kind == ScriptedInput::Kind::move) {
                    given.pop_back();
                }
                given.push_back(c.inputs[next].event);
                given.back().frame = frame;
            }
            recorder.frame_state(states[frame - 1]);
            text += recorder.take_finished_lines();
        }
        // Lines still open when the states end are flushed here.
        text += recorder.take_all_lines();
        EXPECT_EQ(text, c.lines) << c.name;

        InputScript script;
        std::string error;
        ASSERT_TRUE(parse_input_script(text, script, error)) << c.name << ": " << error;
        StateKeyedInputPlayer player(script.keyed);
        std::vector<ScriptedInput> played;
        std::vector<std::string> notes;
        player.start(played);
        // Playing the recorded lines against the same states must give back each event at its
        // frame, with no notes.
        for (const FrameState& s : states) player.frame_ended(s, played, notes);
        std::stable_sort(played.begin(), played.end(),
                         [](const ScriptedInput& a, const ScriptedInput& b) { return a.frame < b.frame; });
        EXPECT_EQ(described(played), described(given)) << c.name;
        EXPECT_TRUE(notes.empty()) << c.name;
    }
}

TEST(InputRecorder, HostEventsBecomeInputFileEvents) {
    using K = ScriptedInput::Kind;
    // Raise requests and terminate have no input-file event, and a close request becomes quit.
    const struct {
        Event event;
        std::optional<ScriptedInput> expected;
    } cases[] = {
        {{EventKind::key_down, 0x0D}, ScriptedInput{0, K::down, 0x0D}},
        {{EventKind::mouse_up, 2, 7, 8}, ScriptedInput{0, K::up, 2}},
        {{EventKind::mouse_move, 0, 7, 8}, ScriptedInput{0, K::move, 0, 7, 8}},
        {{EventKind::mouse_wheel, -1}, ScriptedInput{0, K::wheel, -1}},
        {{EventKind::deactivated}, ScriptedInput{0, K::focus_out}},
        {{EventKind::activated}, ScriptedInput{0, K::focus_in}},
        {{EventKind::close_requested}, ScriptedInput{0, K::quit}},
        {{EventKind::raise_requested}, std::nullopt},
        {{EventKind::terminate, 15}, std::nullopt},
    };
    // The kind is printed as a number in the failure message.
    for (const auto& c : cases) EXPECT_EQ(scripted_input_for(c.event), c.expected) << static_cast<int>(c.event.kind);
}

}  // namespace
}  // namespace nv::host
