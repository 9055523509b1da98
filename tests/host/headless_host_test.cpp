/*
 * Tests the headless host. A text input script is parsed into events stamped with a frame number,
 * and events for frame N come out of poll_event only after end_frame(N-1). Scripted answers are
 * used by message boxes in order. Presented pixels are written as PNG files for the frames listed
 * in capture, and end_frame at the frame limit queues a stop event. The host's clock moves only
 * through sleep_ms.
 */
#include "host/headless/headless_host.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "host/headless/png_writer.h"
#include "support/test_engine.h"

namespace nv::host {
namespace {

TEST(InputScript, LinesBecomeEventsInFrameOrder) {
    std::vector<ScriptedInput> events;
    std::string error;
    // Comments, blank lines, trailing comments and CRLF endings are all accepted, and the events
    // come out sorted by frame even though the lines are out of order.
    ASSERT_TRUE(parse_input_script("# comment\n\nat 5 key Enter   # a comment after an event\nat 2 click 10 20\r\nat 3 answer 1\n"
                                   "at 4 down RIGHT\nat 9 quit\n",
                                   events, error))
        << error;
    using K = ScriptedInput::Kind;
    // A click at frame 2 becomes a move plus a button-1 down at 2 and an up at 3; key Enter at 5
    // becomes a down and an up of code 13 at frames 5 and 6; a lone down gives only a down.
    const std::vector<std::tuple<std::uint64_t, K, int>> expected = {
        {2, K::move, 0}, {2, K::down, 1}, {3, K::up, 1},    {3, K::answer, 1},
        {4, K::down, 2}, {5, K::down, 13}, {6, K::up, 13},  {9, K::quit, 0},
    };
    ASSERT_EQ(events.size(), expected.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].frame, std::get<0>(expected[i])) << i;
        EXPECT_EQ(events[i].kind, std::get<1>(expected[i])) << i;
        // A move's code is not compared; the click position is checked on events[0] instead.
        if (events[i].kind != K::move) EXPECT_EQ(events[i].code, std::get<2>(expected[i])) << i;
    }
    EXPECT_EQ(events[0].x, 10);
    EXPECT_EQ(events[0].y, 20);
}

TEST(InputScript, BadLinesNameTheLine) {
    const char* bad[] = {"at 0 quit", "at x quit", "move 1 2", "at 3 key NoSuchKey",
                         "at 3 move 1", "at 3 jump", "at 3 quit now",
                         "at 3 joystick 16 0 0", "at 3 joystick 0 70000 0", "at 3 joystick 0 1 1 0x1q"};
    for (const char* line : bad) {
        std::vector<ScriptedInput> events;
        std::string error;
        EXPECT_FALSE(parse_input_script(std::string("at 1 quit\n") + line, events, error)) << line;
        EXPECT_NE(error.find("input line 2"), std::string::npos) << error;
    }
}

TEST(HeadlessHost, ScriptedInputArrivesAtItsFrameAndCapturesAreWritten) {
    const std::string out = test::make_temp_folder("capture");
    HeadlessOptions options;
    options.frames = 3;
    options.capture = {2};
    options.out_folder = out;
    std::string error;
    ASSERT_TRUE(parse_input_script("at 2 down A\nat 2 answer 1\n", options.input, error));
    HeadlessHost host(options);
    host.create_window(0, WindowDescription{.width = 4, .height = 2});

    Event event;
    // Frame 2's events stay queued until end_frame(1) has been called.
    EXPECT_FALSE(host.poll_event(event)) << "nothing for frame 1";
    // The image is 4 × 2 pixels at 4 bytes each with a row stride of 16; only the first pixel is
    // nonzero.
    const std::uint8_t pixels[4 * 4 * 2] = {10, 20, 30, 255};
    host.present(0, {pixels, 4, 2, 16}, 0, 0);
    host.end_frame(1);
    ASSERT_TRUE(host.poll_event(event));
    EXPECT_EQ(event.kind, EventKind::key_down);
    EXPECT_EQ(event.code, 0x41);
    KeyboardState keys;
    host.keyboard_state(keys);
    // Key A arrives as code 0x41, and keyboard_state shows it held with 0x80.
    EXPECT_EQ(keys[0x41], 0x80);
    // The single scripted answer is used up by the first box, so the second one falls back to 0.
    EXPECT_EQ(host.message_box("t", "x", MessageBoxButtons::yes_no), 1);
    EXPECT_EQ(host.message_box("t", "x", MessageBoxButtons::yes_no), 0) << "default: first button";

    host.end_frame(2);
    // capture = {2}, so only end_frame(2) writes a file; reading it back shows the first pixel's
    // bytes 10 and 30.
    ASSERT_EQ(host.captured_files().size(), 1u);
    std::vector<std::uint8_t> read;
    int w = 0, h = 0;
    ASSERT_TRUE(read_png(host.captured_files()[0], read, w, h));
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(read[0], 10);
    EXPECT_EQ(read[2], 30);

    host.end_frame(3);
    ASSERT_TRUE(host.poll_event(event));
    // frames = 3, so end_frame(3) queues a stop event.
    EXPECT_EQ(event.kind, EventKind::stop) << "the frame limit ends the run";
}

TEST(HeadlessHost, VirtualClockMovesOnlyWhenSleeping) {
    HeadlessHost host({});
    EXPECT_EQ(host.now_ms(), 0u);
    host.sleep_ms(17);
    EXPECT_EQ(host.now_ms(), 17u);
}

}  // namespace
}  // namespace nv::host
