// The engine tells the host what the game waits for at the end of each frame, and an input file
// keyed to those states plays a game through whatever the length of its text.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "graphics/layer_tree.h"
#include "host/headless/input_script.h"
#include "support/script_run.h"
#include "text/fake_fonts.h"

namespace nv {
namespace {

using test::ScriptRun;

// A compiled game on the headless host with `input`, its message layer "msg" (600 x 200 in
// window 0) made before the first frame, and fake fonts.
class InputGame {
public:
    InputGame(const std::string& source, const std::string& input) : run_(source, options(input)) {
        EXPECT_TRUE(run_.compiled()) << run_.compile_error();
        test::use_fake_fonts(run_.engine(), {test::family("Fixed", true)}, log_);
        TreeNode* node = create_image_layer(run_.engine(), "W0/msg", 1);
        EXPECT_NE(node, nullptr);
        if (node == nullptr) return;
        LayerRecord& r = make_layer_record(*node);
        r.width = 600;
        r.height = 200;
        r.pixels = std::make_unique<CgBuffer>();
        EXPECT_EQ(allocate_cg_buffer(r.pixels.write(), 600, 200), 0);
        std::fill(r.pixels.write().pixels.begin(), r.pixels.write().pixels.end(), 0);
    }
    ScriptRun& run() { return run_; }

private:
    static host::HeadlessOptions options(const std::string& input) {
        host::HeadlessOptions o;
        std::string error;
        EXPECT_TRUE(host::parse_input_script(input, o.input, error)) << error;
        return o;
    }
    test::FakeFontLog log_;
    ScriptRun run_;
};

TEST(FrameStateReport, CountsClickWaitsAndTellsTheOnesThatEndAMessage) {
    InputGame game(
        "global int done\n*SYSTEM_START\nmessage_settings layer=\"msg\", delay=0\n"
        "message_text \"x\"\nmessage_settings click_wait\n「y」\n「z」\ndone = 1\nwait frames=3\nend_engine\n",
        "on click_wait key Enter\non click_wait key Enter\non click_wait key Enter\n");
    ScriptRun& run = game.run();
    struct Seen {
        std::uint64_t click_waits, message_ends;
        bool message_end_waiting;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> waits;
    bool drew_text = false;
    bool quiet_after_the_end = false;
    for (int frame = 1; frame <= 200 && !run.ended(); ++frame) {
        run.play_frames(1);
        if (run.ended()) break;  // the frame that ends the engine reports nothing
        const host::FrameState s = run.host().last_frame_state();
        ASSERT_EQ(s.frame, static_cast<std::uint64_t>(frame));
        drew_text = drew_text || (s.picture_changed && s.message_shown);
        if (s.click_waiting) {
            EXPECT_TRUE(s.message_shown) << frame;
            if (waits.empty() || waits.back().click_waits != s.click_waits) {
                waits.push_back({s.click_waits, s.message_ends, s.message_end_waiting});
            }
        }
        if (run.integer("done") == 1) quiet_after_the_end = !s.message_shown && !s.click_waiting;
    }
    ASSERT_FALSE(run.failed()) << run.error();
    EXPECT_TRUE(run.ended()) << "three clicks play the script to its end";
    const std::vector<Seen> expected = {{1, 0, false}, {2, 1, true}, {3, 2, true}};
    EXPECT_EQ(waits, expected) << "the wait inside the first message does not end it";
    EXPECT_TRUE(drew_text);
    EXPECT_TRUE(quiet_after_the_end);
}

// Two pages (the second with a click wait inside), a choice with the mouse between the left and
// the right half of the window, and an ending: the same input file reaches the same ending
// whether the text is short or long, though the long text takes many more frames.
TEST(StateKeyedInput, SameInputFilePlaysGamesWithShortAndLongTextToTheSameEnding) {
    const std::string input =
        "on click_wait key Enter          # the first page\n"
        "on click_wait +20 click 10 10    # the middle of the second page, after reading a while\n"
        "on message_end key Enter         # its end\n"
        "on choice move 50 30             # the pointer over the right half...\n"
        "on idle 5 click 50 30            # ...and a click there\n"
        "on message_end key Enter         # the ending\n";
    const auto game = [](const std::string& text) {
        return "global int pages, picked\n*SYSTEM_START\nmessage_settings layer=\"msg\", delay=20\n"
               "「" + text + "」\npages += 1\n"
               "message_text \"" + text + "\"\nmessage_settings click_wait\n「" + text + "」\npages += 1\n"
               "loop\n"
               "    if hold_mouse_left == 1 && mouse_x < 32\n        picked = 1\n"
               "    elseif hold_mouse_left == 1\n        picked = 2\n    end\n"
               "    if picked != 0\n        break\n    end\n"
               "    wait frames=1\nend\n"
               "「" + text + "」\nend_engine\n";
    };
    const std::string short_text = "あ";
    const std::string kana = "いろはにほへと";  // seven characters of three bytes
    std::string long_text;
    for (std::size_t i = 0; i < 40; ++i) long_text += kana.substr(3 * (i % 7), 3);

    int frames[2] = {0, 0};
    for (int variant = 0; variant < 2; ++variant) {
        test::StderrCapture stderr_text;
        InputGame g(game(variant == 0 ? short_text : long_text), input);
        ScriptRun& run = g.run();
        run.play_frames(3000);
        ASSERT_FALSE(run.failed()) << run.error();
        EXPECT_TRUE(run.ended()) << "variant " << variant << " stopped at frame " << run.frames_run();
        EXPECT_EQ(run.integer("pages"), 2) << variant;
        EXPECT_EQ(run.integer("picked"), 2) << variant;
        EXPECT_EQ(stderr_text.text().find("input line"), std::string::npos) << stderr_text.text();
        frames[variant] = run.frames_run();
    }
    EXPECT_GT(frames[1], frames[0] + 100) << "the long text changes the timing a lot";
}

}  // namespace
}  // namespace nv
