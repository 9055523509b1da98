// The desktop services of scripts (clipboard, message box and input dialog, cursor, registry)
// run as whole scripts on the headless host, which answers dialogs from its scripted input and
// logs what it was asked.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "engine/engine.h"
#include "host/encoding.h"
#include "support/picture_files.h"
#include "support/script_run.h"

namespace nv {
namespace {

using test::RunSetup;
using test::ScriptRun;

// The globals start at values no command stores (-9, -9.0, "keep"), so a test can tell a stored
// result from an untouched one.
std::string idling(const std::string& body) {
    return "global int r = -9\nglobal real f = -9.0\nglobal str t = \"keep\"\n*SYSTEM_START\n" + body +
           "\nloop\nwait frames=1\nend\n";
}

RunSetup setup_with_input(const std::string& input) {
    RunSetup setup;
    std::string error;
    // A parse failure is reported, but the setup is returned anyway and the run uses whatever
    // input was parsed.
    EXPECT_TRUE(host::parse_input_script(input, setup.host.input, error)) << error;
    return setup;
}

bool logged(ScriptRun& run, const std::string& line) {
    const auto log = run.host().window_log();
    // A line must match a whole log entry exactly; part of an entry does not count.
    return std::find(log.begin(), log.end(), line) != log.end();
}

std::string joined_log(ScriptRun& run) {
    std::string all;
    for (const std::string& line : run.host().window_log()) all += line + "\n";
    return all;
}

std::string png(int width, int height) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width * height) * 4, 0xFF);
    const std::vector<std::uint8_t> bytes = test::encode_rgba_png(width, height, rgba);
    return std::string(bytes.begin(), bytes.end());
}

TEST(Clipboard, ControlBytesAreDroppedAndTwoByteCharactersKeptWhole) {
    // The 1023 'a's fill bytes 0 to 1022, so the two-byte character sits at bytes 1023 and 1024
    // and crosses the limit.
    const std::string long_text = std::string(1023, 'a') + "\x82\xA0" + "zz";  // a two-byte character at byte 1024
    const struct {
        const char* name;
        std::string on_clipboard;
        std::string read_back;
    } cases[] = {
        {"tab and line breaks", "a\tb\r\nc", "abc"},
        {"the 1024-byte limit", long_text, std::string(1023, 'a') + "\x82\xA0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunSetup setup;
        // The clipboard is filled on the host before the script runs.
        setup.prepare = [&](Engine& e) { e.host.set_clipboard_text(c.on_clipboard); };
        ScriptRun run(idling("clipboard_get 1, t"), setup, 2);
        ASSERT_TRUE(run.compiled()) << run.compile_error();
        // The script holds UTF-8 text, so it is turned back into Shift JIS bytes to compare with
        // what the host held.
        EXPECT_EQ(host::utf8_to_sjis(run.text("t")), c.read_back);
    }
}

TEST(Clipboard, SetNeedsItsTriggerAndAnEmptyClipboardStoresNothing) {
    // clipboard_set without its leading 1 does nothing, so the clipboard is still empty at the
    // second read; only the third command stores text.
    ScriptRun run(idling("clipboard_get 1, t\nr = 1\nclipboard_set text=\"x\"\nclipboard_get 1, t\nr = 2\n"
                         "clipboard_set 1, \"テキスト\"\nclipboard_get 1, t\nr = 3"),
                  4);
    ASSERT_TRUE(run.compiled()) << run.compile_error();
    // An empty clipboard ends the thread's turn each time, so the script gets on a frame at a time.
    EXPECT_EQ(run.integer("r"), 3);
    EXPECT_EQ(run.text("t"), "テキスト");
    std::string held;
    ASSERT_TRUE(run.host().clipboard_text(held));
    // The host holds the Shift JIS form of the text the script set.
    EXPECT_EQ(held, host::utf8_to_sjis("テキスト"));
}

TEST(MessageBox, ButtonsDefaultAndIconFromTheParameters) {
    const struct {
        const char* command;
        const char* answer;
        const char* logged_style;
        std::int64_t stored;
    } cases[] = {
        {"input_dialog \"text\", \"caption\", result_dest=r", "", "message-box 0 default 0 icon 0", 1},
        {"input_dialog \"t\", result_dest=r, ok_cancel=1", "answer 1", "message-box 1 default 0 icon 0", 2},
        {"input_dialog \"t\", result_dest=r, ok_cancel=1, yes_no_cancel=1", "answer 2", "message-box 3 default 0 icon 0", 3},
        {"input_dialog \"t\", result_dest=r, yes_no=1, ok_cancel=1, default_button=2, icon=3", "answer 0",
         "message-box 2 default 1 icon 3", 1},
        {"input_dialog \"t\", result_dest=r, yes_no=1, default_button=3, icon=9", "answer 1", "message-box 2 default 0 icon 0", 2},
        {"input_dialog \"t\", result_dest=f, yes_no_cancel=1", "answer 1", "message-box 3 default 0 icon 0", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // The answer is waiting before the box opens.
        ScriptRun run(idling(std::string("wait frames=2\n") + c.command),
                      setup_with_input(*c.answer ? std::string("at 1 ") + c.answer + "\n" : ""), 4);
        ASSERT_TRUE(run.compiled()) << run.compile_error();
        EXPECT_FALSE(run.failed()) << run.error();
        EXPECT_TRUE(logged(run, c.logged_style)) << joined_log(run);
        // Only the last case stores into the real f; its result is compared after truncation.
        const bool real = std::string(c.command).find("=f") != std::string::npos;
        // The stored value is the answer's number plus one, and 1 when no answer was given.
        EXPECT_EQ(real ? static_cast<std::int64_t>(run.real("f")) : run.integer("r"), c.stored);
    }
}

TEST(MessageBox, AStringResultVariableIsAnError) {
    ScriptRun run(idling("input_dialog \"t\", result_dest=t"), 2);
    ASSERT_TRUE(run.compiled()) << run.compile_error();
    // A message box result can go only into a number variable.
    EXPECT_EQ(run.error_number(), 101140u);
}

TEST(InputDialog, StoresOneAndTheTextEnteredWithinItsLimit) {
    const struct {
        const char* name;
        const char* input;
        const char* command;
        const char* entered;
    } cases[] = {
        {"an empty field still answers 1", "at 1 type \"\"\n", "input_dialog \"名前\", \"入力\", input_dest=t, result_dest=r, input=1", ""},
        {"the initial text when nothing is typed", "", "input_dialog \"名前\", initial=\"はじめ\", input_dest=t, result_dest=r, input=1",
         "はじめ"},
        {"the limit keeps whole characters", "at 1 type \"あいう\"\n",
         "input_dialog \"名前\", input_dest=t, result_dest=r, input=1, max_length=5", "あい"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptRun run(idling(std::string("wait frames=2\n") + c.command), setup_with_input(c.input), 4);
        ASSERT_TRUE(run.compiled()) << run.compile_error();
        EXPECT_FALSE(run.failed()) << run.error();
        EXPECT_EQ(run.integer("r"), 1);
        EXPECT_EQ(run.text("t"), c.entered);
    }
}

TEST(Cursor, HideAndShowRequestsApplyAtTheNextPoll) {
    // The first hide is applied by the next poll; the second finds the cursor already hidden and
    // queues nothing.
    ScriptRun run(idling("cursor 0\ncursor 0\nr = 1\nwait frames=3\ncursor 2\nr = 2"), 2);
    ASSERT_TRUE(run.compiled()) << run.compile_error();
    EXPECT_EQ(run.integer("r"), 1);
    EXPECT_FALSE(run.host().cursor_visible());
    EXPECT_FALSE(run.engine().cursor.shown);
    EXPECT_EQ(run.engine().cursor.pending, CursorVisibility::Request::none) << "the second hide asked for nothing more";
    // The script leaves its three-frame wait at some later frame, so the run goes on one frame at
    // a time, up to ten, until r becomes 2.
    for (int frame = 0; frame < 10 && run.integer("r") != 2; ++frame) run.run_frames(1);
    ASSERT_EQ(run.integer("r"), 2);
    EXPECT_EQ(run.engine().cursor.pending, CursorVisibility::Request::show) << "applied by the next poll";
    EXPECT_FALSE(run.host().cursor_visible());
    run.run_frames(1);
    EXPECT_TRUE(run.host().cursor_visible());
    // Showing the cursor with 2 also turns off hiding it while typing.
    EXPECT_FALSE(run.engine().cursor.auto_hide_enabled) << "typing no longer hides it";
}

TEST(Cursor, ShapesLayerPicturesDelayRevealFlagsAndMoves) {
    RunSetup setup;
    setup.image_files = {{"arrow.png", png(8, 6)}};
    ScriptRun run(idling("layer_create \"pointer\", file=\"arrow.png\", visible=0, order=1\n"
                         "cursor shape=11\ncursor shape=99\ncursor hot_x=2, hot_y=0x10003, layer=\"pointer\"\n"
                         "cursor layer=\"missing\"\ncursor hide_delay=700, reveal_move=0x100, reveal_button=0, reveal_wheel=1\n"
                         "cursor x=10\ncursor y=20"),
                  setup, 2);
    ASSERT_TRUE(run.compiled()) << run.compile_error();
    EXPECT_FALSE(run.failed()) << run.error();
    for (const char* line : {"cursor-shape 11", "cursor-shape 0", "cursor-image 8x6 hot 2,3"}) {
        EXPECT_TRUE(logged(run, line)) << line << "\n" << joined_log(run);
    }
    const Engine& e = run.engine();
    EXPECT_EQ(e.cursor.auto_hide_delay_ms, 700u);
    EXPECT_FALSE(e.windows[0].reveal_on_move) << "the low byte of 0x100 is 0";
    EXPECT_FALSE(e.windows[0].reveal_on_button);
    EXPECT_TRUE(e.windows[0].reveal_on_wheel);
    EXPECT_EQ(e.windows[0].mouse_x, 10);
    EXPECT_EQ(e.windows[0].mouse_y, 20);
    const host::WindowGeometry g = run.host().window_geometry(0);
    // Moving the pointer is logged as a warp to the client area's origin plus the script's x and
    // y.
    EXPECT_TRUE(logged(run, "warp " + std::to_string(g.client_x + 10) + "," + std::to_string(g.client_y + 20))) << joined_log(run);
}

TEST(Registry, ReadsTheRegistryFileByRootAndKey) {
    const std::string folder = test::make_temp_folder("registry");
    const std::string file = folder + "registry.reg";
    // A Wine-style text registry; the doubled backslashes come out as single ones in the file.
    std::ofstream(file) << "WINE REGISTRY Version 2\n"
                           "[HKEY_CURRENT_USER\\\\Software\\\\X] 1700000000\n"
                           "#time=1d9\n"
                           "@=\"default\"\n"
                           "\"Name\"=\"\\x3042\\x3044 path\"\n"
                           "\"Count\"=dword:00000041\n"
                           "\"Bytes\"=hex:41,42,00,43\n"
                           "\"Long\"=hex:" + [] {
                               std::string bytes;
                               // Builds 1025 bytes of 0x41 written as hex pairs, each followed by
                               // a backslash line continuation as registry files allow, then a
                               // closing 00, so the value is longer than 1024 bytes.
                               for (int i = 0; i < 1025; ++i) bytes += "41,\\\n  ";
                               return bytes + "00";
                           }() + "\n"
                           "[Software\\\\Relative]\n"
                           "\"V\"=\"under the current user\"\n";
    const struct {
        const char* command;
        const char* text;    // what t holds afterwards
        std::int64_t number; // what r holds afterwards
    } cases[] = {
        {"registry_read \"HKEY_CURRENT_USER\\\\Software\\\\X\", \"Name\", t", "あい path", -9},
        {"registry_read \"HKEY_CURRENT_USER/software/x\", \"name\", t", "あい path", -9},
        {"registry_read \"HKEY_CURRENT_USER/Software/X\", dest=t", "default", -9},
        {"registry_read \"HKEY_CURRENT_USER/Software/X\", \"Count\", t", "A", -9},
        {"registry_read \"HKEY_CURRENT_USER/Software/X\", \"Bytes\", t", "AB", -9},
        {"registry_read \"HKEY_CURRENT_USER/Software/Relative\", \"V\", t", "under the current user", -9},
        {"registry_read \"hkey_current_user/Software/X\", \"Name\", t\nregistry_read \"hkey_current_user/Software/X\", \"Name\", r",
         "keep", -9},
        {"registry_read \"HKEY_CURRENT_USER/Software/X\", \"Missing\", t\nregistry_read \"HKEY_LOCAL_MACHINE/Software/X\", \"Name\", r",
         "", 0},
        {"registry_read \"HKEY_CURRENT_USER/Software/X\", \"Long\", t", "", -9},
        {"registry_read \"HKEY_CURRENT_USER/Software/X\", \"Name\", r", "keep", -9},
        {"registry_read value_name=\"Name\", dest=r", "keep", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        RunSetup setup;
        // The engine reads this file in place of a system registry.
        setup.prepare = [&](Engine& e) { e.process.registry_file = file; };
        ScriptRun run(idling(c.command), setup, 2);
        ASSERT_TRUE(run.compiled()) << run.compile_error();
        EXPECT_FALSE(run.failed()) << run.error();
        EXPECT_EQ(run.text("t"), c.text);
        EXPECT_EQ(run.integer("r"), c.number);
    }
}

}  // namespace
}  // namespace nv
