// The engine's half of the compiler link, run against the real nvcom.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "engine/subsystems.h"
#include "script/compiled_file.h"
#include "script/formats/script_files.h"
#include "tests/support/test_engine.h"

namespace nv {
namespace {

namespace fs = std::filesystem;

class CompilerLink : public ::testing::Test {
protected:
    void SetUp() override {
        char buf[4096];
        saved_cwd_ = ::getcwd(buf, sizeof buf) != nullptr ? buf : ".";
        folder_ = test::make_temp_folder("link");
        // The project pins its compiler, as a game folder may; the user allows it below.
        fs::create_directories(folder_ + "system/NVCom");
        fs::create_symlink(NVCOM_EXE, folder_ + "system/NVCom/NVCom");
    }

    // An engine for the project that runs the compiler its folder carries.
    Engine& engine_for_project(test::TestEngine& t) {
        Engine& e = t.engine();
        e.process.program_folder = folder_;
        e.process.project_compiler = true;
        return e;
    }
    void TearDown() override { (void)::chdir(saved_cwd_.c_str()); }

    void write(const std::string& name, const std::string& text) {
        fs::create_directories(fs::path(folder_ + name).parent_path());
        std::ofstream(folder_ + name, std::ios::binary) << text;
    }

    std::string folder_;
    std::string saved_cwd_;
};

TEST_F(CompilerLink, HandedFilesWinOverOlderLooseCopies) {
    write("start.nvs", "*SYSTEM_START\nwait frames=1\n");
    write("nvbin/nvc.vbn", "an older compile");
    test::TestEngine t;
    Engine& e = engine_for_project(t);
    ASSERT_EQ(link_compiler(e), 0);
    EXPECT_EQ(e.process.project_folder, folder_);
    bool found = false;
    for (const HandedFile& f : e.storage.handed_files) found = found || f.name == "nvbin\\nvc.vbn";
    EXPECT_TRUE(found);
    std::vector<std::uint8_t> data;
    ASSERT_EQ(read_compiled_file("nvbin\\nvc.vbn", true, data), 0);
    CommandDefinitionsFile defs;
    ASSERT_TRUE(read_command_definitions_file(data, defs));
    EXPECT_EQ(defs.commands.size(), 100u);
    EXPECT_EQ(defs.commands[28].name, "jump");
}

TEST_F(CompilerLink, CompileErrorEndsTheEngineWithTheCompilersMessage) {
    write("start.nvs", "*SYSTEM_START\nwiat frames=1\n");
    test::TestEngine t;
    Engine& e = engine_for_project(t);
    test::StderrCapture capture;
    EXPECT_NE(link_compiler(e), 0);
    EXPECT_EQ(e.exit_code, 1);
    EXPECT_TRUE(e.storage.handed_files.empty());
    EXPECT_NE(capture.text().find("start.nvs:2:1: error: unknown command `wiat`"), std::string::npos);
}

// A compiler that dies or gives up without a word is named with how it ended; a compile error
// (status 1) is the compiler's own to show.
TEST_F(CompilerLink, ACompilerThatEndsWithoutAResultIsNamed) {
    write("start.nvs", "*SYSTEM_START\nwait frames=1\n");
    const struct {
        const char* script;
        const char* says;  // "" for nothing of the engine's own
    } cases[] = {
        {"kill -SEGV $$", "was killed by signal 11 (Segmentation fault); the game was not compiled"},
        {"kill -KILL $$", "was killed by signal 9 (Killed)"},
        {"exit 0", "ended with status 0 without handing over the compiled game"},
        {"exit 3", "ended with status 3 without handing over the compiled game"},
        {"exit 1", ""},
    };
    const std::string compiler = folder_ + "system/NVCom/NVCom";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        fs::remove(compiler);
        std::ofstream(compiler) << "#!/bin/sh\n" << c.script << "\n";
        fs::permissions(compiler, fs::perms::owner_all);
        test::TestEngine t;
        Engine& e = engine_for_project(t);
        test::StderrCapture capture;
        EXPECT_NE(link_compiler(e), 0);
        EXPECT_EQ(e.exit_code, 1);
        const std::string said = capture.text();
        if (c.says[0] == '\0') {
            EXPECT_EQ(said, "");
        } else {
            EXPECT_NE(said.find("nerivo: the compiler " + compiler + " "), std::string::npos) << said;
            EXPECT_NE(said.find(c.says), std::string::npos) << said;
        }
    }
}

// Compiled files newer than every source are run without starting the compiler; a source
// changed after them, a script removed, or a compiled file missing brings the compiler back.
TEST_F(CompilerLink, CompiledFilesNewerThanTheSourcesRunWithoutTheCompiler) {
    write("scripts/start.nvs", "*SYSTEM_START\nwait frames=1\n");
    write("scripts/old.nvs", "*OLD\nreturn\n");
    write("cg/title.txt", "data");
    ASSERT_EQ(std::system(("'" NVCOM_EXE "' -q '" + folder_ + "' >/dev/null").c_str()), 0);
    const std::string marker = folder_ + "compiler_started";
    const std::string compiler = folder_ + "system/NVCom/NVCom";
    fs::remove(compiler);
    std::ofstream(compiler) << "#!/bin/sh\n: > '" << marker << "'\nexit 3\n";
    fs::permissions(compiler, fs::perms::owner_all);
    // The sources an hour old, the compile half an hour.
    const auto age_everything = [&] {
        const auto now = fs::file_time_type::clock::now();
        for (const auto& entry : fs::recursive_directory_iterator(folder_)) {
            const bool compiled = entry.path().parent_path().filename() == "nvbin";
            fs::last_write_time(entry.path(), now - std::chrono::minutes(compiled ? 30 : 60));
        }
        fs::last_write_time(folder_, now - std::chrono::minutes(60));
    };
    const struct {
        const char* change;
        std::function<void()> make;
        bool starts_compiler;
    } cases[] = {
        {"nothing", [] {}, false},
        // The engine's writability probe makes and removes a file there at every start.
        {"the game folder touched", [&] { fs::last_write_time(folder_, fs::file_time_type::clock::now()); }, false},
        {"a script edited", [&] { write("scripts/start.nvs", "*SYSTEM_START\nwait frames=2\n"); }, true},
        {"a script removed", [&] { fs::remove(folder_ + "scripts/old.nvs"); }, true},
        {"a compiled file missing", [&] { fs::remove(folder_ + "nvbin/nvl.vbn"); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        age_everything();
        c.make();
        fs::remove(marker);
        test::TestEngine t;
        Engine& e = engine_for_project(t);
        const int result = link_compiler(e);
        EXPECT_EQ(fs::exists(marker), c.starts_compiler);
        if (!c.starts_compiler) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(e.process.project_folder, folder_);
            EXPECT_TRUE(e.storage.handed_files.empty());
        }
    }
}

TEST(CompilerLinkProcess, NerivoOnASourceFolderWithAnErrorEndsWithTheCompilersMessage) {
    // nvcom is installed beside nerivo; the folder pins no compiler of its own.
    const std::string folder = test::make_temp_folder("link_process");
    std::ofstream(folder + "start.nvs") << "*SYSTEM_START\nloop 2\n";
    const std::string command = std::string(NERIVO_EXE) + " --headless --frames 5 " + folder + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buf[256];
    while (std::fgets(buf, sizeof buf, pipe) != nullptr) output += buf;
    const int status = ::pclose(pipe);
    EXPECT_NE(status, 0);
    EXPECT_NE(output.find("start.nvs:2:1: error: this loop has no `end`"), std::string::npos) << output;
}

}  // namespace
}  // namespace nv
