// Hostile project folders, given to the nvcom program: files that are pipes or devices, symbolic
// link loops and deep nesting each end in a located error and exit status 1.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "support/run_program.h"
#include "support/test_engine.h"

namespace nv {
namespace {

namespace fs = std::filesystem;

// Fixture that gives each test a fresh temporary project folder and removes it afterwards. Names
// are appended to folder_ with no separator added, so the path it holds must already end in one.
class CompilerOnHostileProjects : public ::testing::Test {
protected:
    void SetUp() override { folder_ = test::make_temp_folder("hostile-project"); }
    void TearDown() override {
        // The error_code overload reports a failed removal through ec instead of throwing out of
        // TearDown.
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }

    void write(const std::string& name, const std::string& text) {
        // Creates any parent folders that a nested name needs before the file is opened.
        fs::create_directories(fs::path(folder_ + name).parent_path());
        // Binary mode writes the text byte for byte, with no newline translation. The temporary
        // stream is flushed and closed at the end of this statement.
        std::ofstream(folder_ + name, std::ios::binary) << text;
    }

    std::string folder_;
};

// Each case builds a project from main.nvs plus one hostile entry and runs the compiler on it. It
// then checks the exit status, the start of the output, a phrase giving the reason, and that no
// output folder was made.
TEST_F(CompilerOnHostileProjects, EachEndsInALocatedErrorAndStatusOne) {
    const std::string plain = "*SYSTEM_START\nend_engine\n";
    const std::string includes_p = "*SYSTEM_START\ninclude \"p.nvi\"\nend_engine\n";
    const std::string nested = "global int x\n*SYSTEM_START\nx = " + std::string(5000, '(') + "1" +
                               std::string(5000, ')') + "\n";
    // A named pipe has no end of data until a writer closes it, so reading it instead of refusing
    // it would block.
    const auto pipe = [](const std::string& path) { ::mkfifo(path.c_str(), 0600); };
    // A link to /dev/zero, which yields zero bytes without end when read.
    const auto dev_zero = [](const std::string& path) { fs::create_symlink("/dev/zero", path); };
    struct Case {
        const char* what;
        std::string script;                                    // main.nvs
        std::function<void(const std::string& folder)> make;  // the hostile part
        // Must match the output from its first byte.
        const char* says;                                      // the start of the message
        // May appear anywhere in the output.
        const char* why;
    };
    const Case cases[] = {
        {"project.cfg is a pipe", plain, [&](const std::string& f) { pipe(f + "project.cfg"); },
         "project.cfg:", "not a regular file"},
        {"project.cfg is /dev/zero", plain, [&](const std::string& f) { dev_zero(f + "project.cfg"); },
         "project.cfg:", "not a regular file"},
        {"an included file is a pipe", includes_p, [&](const std::string& f) { pipe(f + "p.nvi"); },
         "main.nvs:2:9: error: cannot read the included file `p.nvi`", "not a regular file"},
        {"an included file is /dev/zero", includes_p, [&](const std::string& f) { dev_zero(f + "p.nvi"); },
         "main.nvs:2:9: error: cannot read the included file `p.nvi`", "not a regular file"},
        {"an included file is a folder", includes_p, [](const std::string& f) { fs::create_directory(f + "p.nvi"); },
         "main.nvs:2:9: error: cannot read the included file `p.nvi`", "a folder"},
        {"a symbolic link loop", plain, [](const std::string& f) { fs::create_symlink("loop", f + "loop"); },
         "loop:", "symbolic link that leads round in a loop"},
        {"a symbolic link loop named as scripts in a subfolder", plain,
         [](const std::string& f) {
             // Creates the subfolder first so that the two links can be placed in it.
             fs::create_directory(f + "sub");
             // a.nvs and b.nvs point at each other, so resolving either never reaches a real file.
             fs::create_symlink("b.nvs", f + "sub/a.nvs");
             // Only "sub/" is expected as the start, which matches whichever of the two links the
             // message names.
             fs::create_symlink("a.nvs", f + "sub/b.nvs");
         },
         "sub/", "symbolic link that leads round in a loop"},
        {"5000 nested parentheses", nested, [](const std::string&) {}, "main.nvs:3:", "nest too deeply"},
    };
    // The folder is rebuilt for every case, so one case's hostile entry cannot reach the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        write("main.nvs", c.script);
        // Runs after main.nvs is written, so the hostile entry lands beside the script.
        c.make(folder_);
        // The guard only ends a hang; the compiler answers at once.
        const test::ProgramResult r =
            test::run_program("timeout -s KILL 60 " + test::quoted(NVCOM_EXE) + " -q " + test::quoted(folder_));
        EXPECT_EQ(r.status, 1) << r.output;
        // rfind with a start position of 0 returns 0 only when the output begins with c.says.
        EXPECT_EQ(r.output.rfind(c.says, 0), 0u) << r.output;
        EXPECT_NE(r.output.find(c.why), std::string::npos) << r.output;
        EXPECT_FALSE(fs::exists(folder_ + "nvbin")) << "nothing is written after an error";
    }
}

}  // namespace
}  // namespace nv
