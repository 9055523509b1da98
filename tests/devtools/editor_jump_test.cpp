// The editor jump: the arguments each editor gets, and the edit button of the error dialog
// starting the editor on the failing script at the failing line.
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "devtools/editor_jump.h"
#include "support/run_program.h"
#include "support/test_engine.h"

namespace nv {
namespace {

using Args = std::vector<std::string>;

TEST(EditorJump, ListedWindowsEditorsGetTheirArgumentText) {
    struct Case {
        const char* executable;
        const char* expected;
    };
    const Case cases[] = {
        {"TeraPad.exe", " /jl=12 C:\\game\\start.nvs"},
        {"terapad.EXE", " /jl=12 C:\\game\\start.nvs"},  // letter case ignored
        {"EmEditor.exe", " \"C:\\game\\start.nvs\" /l 12"},
        {"MIW.exe", " \"C:\\game\\start.nvs+12\""},
        {"QXW32.exe", " -J12 \"C:\\game\\start.nvs\""},
        {"sakura.exe", " \"C:\\game\\start.nvs\" -Y=12"},
        {"hidemaru.exe", " /j12 \"C:\\game\\start.nvs\""},
        {"whinny.exe", " \"C:\\game\\start.nvs/12\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.executable);
        const auto text = listed_editor_arguments(c.executable, "C:\\game\\start.nvs", 12);
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(*text, c.expected);
    }
    EXPECT_FALSE(listed_editor_arguments("notepad.exe", "C:\\game\\start.nvs", 12).has_value());
    EXPECT_FALSE(listed_editor_arguments("TeraPad", "C:\\game\\start.nvs", 12).has_value());
}

TEST(EditorJump, CommandsOfLinuxAndListedEditors) {
    struct Case {
        const char* editor;
        Args expected;
    };
    const std::string path = "/home/me/my game/scripts/start.nvs";
    const Case cases[] = {
        {"/usr/bin/code", {"/usr/bin/code", "-g", path + ":7"}},
        {"codium", {"codium", "-g", path + ":7"}},
        {"code --wait", {"code", "--wait", "-g", path + ":7"}},
        {"/usr/bin/gedit", {"/usr/bin/gedit", "+7", path}},
        {"kate", {"kate", "+7", path}},
        {"emacs", {"emacs", "+7", path}},
        {"subl", {"subl", path + ":7"}},
        // The Windows editors' text is split as those programs read it: quotes keep the blank.
        {"/opt/EmEditor.exe", {"/opt/EmEditor.exe", path, "/l", "7"}},
        {"TeraPad.exe", {"TeraPad.exe", "/jl=7", "/home/me/my", "game/scripts/start.nvs"}},
        {"mystery-editor", {"mystery-editor", path}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.editor);
        EXPECT_EQ(editor_command(c.editor, path, 7), c.expected);
    }
}

// A game in debug mode fails at a known line; the scripted answer presses the edit button, and
// the editor named by VISUAL (a stand-in that writes down its arguments) is started on the
// script at that line. The desktop's registrations are emptied so VISUAL is the one chosen.
TEST(EditorJump, EditButtonOpensTheFailingScriptAtItsLine) {
    const std::string folder = test::make_temp_folder("editor_jump");
    const std::string game = folder + "game/", bin = folder + "bin/", seen = folder + "seen.txt";
    std::filesystem::create_directories(game + "scripts");
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(folder + "empty");
    test::run_program("printf 'debug = 1\\n' > " + test::quoted(game + "project.cfg"));
    test::run_program("printf '*SYSTEM_START\\nwait 1\\njump \"*no\" + \"where\"\\n' > " +
                      test::quoted(game + "scripts/main.nvs"));
    test::run_program("printf 'at 1 answer 1\\n' > " + test::quoted(folder + "input.txt"));
    // Named gedit, so it gets the "+line path" form.
    test::run_program("printf '#!/bin/sh\\necho \"$@\" > %s.part && mv %s.part %s\\n' " + test::quoted(seen) + " " +
                      test::quoted(seen) + " " + test::quoted(seen) + " > " + test::quoted(bin + "gedit") +
                      " && chmod +x " + test::quoted(bin + "gedit"));
    const auto r = test::run_program("XDG_DATA_HOME=" + test::quoted(folder + "empty") + " XDG_DATA_DIRS=" +
                                     test::quoted(folder + "empty") + " VISUAL=" + test::quoted(bin + "gedit") + " " +
                                     test::quoted(NERIVO_EXE) + " --headless --frames 30 --input " +
                                     test::quoted(folder + "input.txt") + " " + test::quoted(game));
    EXPECT_NE(r.status, 0) << r.output;
    // The editor runs on its own; wait for what it wrote (a rename makes it appear whole).
    std::string args;
    for (int i = 0; i < 1000 && args.empty(); ++i) {
        args = test::file_text(seen);
        if (args.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(args, "+3 " + game + "scripts/main.nvs\n") << r.output;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

}  // namespace
}  // namespace nv
