// The engine's half of the compiler link, run against the real nvcom.
#include <unistd.h>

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
        // The project pins its compiler, as a game folder may.
        fs::create_directories(folder_ + "system/NVCom");
        fs::create_symlink(NVCOM_EXE, folder_ + "system/NVCom/NVCom");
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
    Engine& e = t.engine();
    e.process.program_folder = folder_;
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
    Engine& e = t.engine();
    e.process.program_folder = folder_;
    test::StderrCapture capture;
    EXPECT_NE(link_compiler(e), 0);
    EXPECT_EQ(e.exit_code, 1);
    EXPECT_TRUE(e.storage.handed_files.empty());
    EXPECT_NE(capture.text().find("start.nvs:2:1: error: unknown command `wiat`"), std::string::npos);
}

}  // namespace
}  // namespace nv
