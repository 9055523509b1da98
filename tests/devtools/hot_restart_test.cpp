// nerivo --watch: a change to a source file while the game runs compiles it again and restarts
// the game at the label it was at.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "devtools/hot_restart.h"
#include "support/run_program.h"
#include "support/spawned_program.h"
#include "support/test_engine.h"

namespace nv {
namespace {

void write_text(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}

TEST(SourceSnapshot, SeesWrittenAddedAndRemovedSourcesOnly) {
    const std::string folder = test::make_temp_folder("snapshot");
    write_text(folder + "scripts/a.nvs", "*SYSTEM_START\n");
    write_text(folder + "project.cfg", "debug = 1\n");
    write_text(folder + "cg/picture.png", "not a source");
    const SourceSnapshot before(folder);
    EXPECT_EQ(before.first_difference(SourceSnapshot(folder)), "");

    write_text(folder + "cg/picture.png", "still not a source, longer");
    write_text(folder + "nvbin/nvc.vbn", "compiler output");
    write_text(folder + "save/00.sd", "a save");
    EXPECT_EQ(before.first_difference(SourceSnapshot(folder)), "");

    write_text(folder + "scripts/a.nvs", "*SYSTEM_START\n    end_engine\n");  // longer: differs even in the same tick
    EXPECT_EQ(before.first_difference(SourceSnapshot(folder)), "scripts/a.nvs");
    const SourceSnapshot edited(folder);
    write_text(folder + "scripts/inc/b.nvi", "; included\n");
    EXPECT_EQ(edited.first_difference(SourceSnapshot(folder)), "scripts/inc/b.nvi");
    const SourceSnapshot added(folder);
    std::filesystem::remove(folder + "project.cfg");
    EXPECT_EQ(added.first_difference(SourceSnapshot(folder)), "project.cfg");
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

// The first version waits at *idle for ever; the edit makes *idle end the game. The restarted
// game starts at *idle, not at SYSTEM_START: its command trace (written anew by each run) holds
// the one command there.
TEST(HotRestart, EditedSourceRestartsTheGameAtItsLabel) {
    const std::string game = test::make_temp_folder("watch");
    const std::string source = game + "main.nvs", trace = game + "trace.txt";
    const std::string first =
        "*SYSTEM_START\n"
        "    wait frames=1\n"
        "*idle\n"
        "    wait frames=1\n"
        "    jump *idle\n";
    write_text(source, first);
    test::SpawnedProgram nerivo({NERIVO_EXE, "--headless", "--real-clock", "--watch", "--command-trace", trace, game},
                                game + "output.txt");
    ASSERT_TRUE(nerivo.started());
    // Wait until the game runs its loop at *idle.
    for (int i = 0; i < 3000 && test::file_text(trace).find("main.nvs:4") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_NE(test::file_text(trace).find("main.nvs:4"), std::string::npos) << nerivo.output();

    write_text(source,
               "*SYSTEM_START\n"
               "    wait frames=1\n"
               "*idle\n"
               "    end_engine\n");
    const std::optional<int> status = nerivo.wait_for_exit(60000);
    ASSERT_TRUE(status.has_value()) << "still running after the edit:\n" << nerivo.output();
    EXPECT_EQ(*status, 0) << nerivo.output();
    EXPECT_NE(nerivo.output().find("main.nvs changed: compiling and restarting at *idle"), std::string::npos)
        << nerivo.output();
    EXPECT_EQ(test::file_text(trace), "frame 1  thread SYSTEM  main.nvs:4  end_engine\n") << nerivo.output();
    std::error_code ignored;
    std::filesystem::remove_all(game, ignored);
}

}  // namespace
}  // namespace nv
