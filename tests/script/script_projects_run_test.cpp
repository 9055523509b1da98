// Every project under tests/scripts runs headless until it ends by itself, and leaves the state
// its source promises. A new project there needs an entry in the table below.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/script_run.h"
#include "tools/nvcom/compiler.h"
#include "tools/nvcom/project.h"

namespace nv {
namespace {

struct Expected {
    const char* project;
    int frames;  // the frame in which the game ends
    std::vector<std::tuple<const char*, int, std::int64_t>> integers;  // name, element, value
    std::vector<std::tuple<const char*, int, const char*>> texts;
};

const std::vector<Expected>& expectations() {
    static const std::vector<Expected> table = {
        // Breaks out of both loops in the third outer pass; label_exists leaves 1 in n.
        {"control_flow", 1, {{"n", 0, 1}, {"table", 0, 3}, {"table", 4, 2}, {"table", 8, 2}, {"table", 12, 2}}, {}},
        // The worker runs in frames 2 and 3 (16 ms apart) and is deleted in frame 4.
        {"threads", 4, {{"ticks", 0, 2}}, {}},
        // The message text grows over the messages of the scene: values filled in, escapes
        // taken as text, the continued line joined.
        {"messages",
         0,
         {{"count", 0, 3}},
         {{"name", 0, "花子"},
          {"shown", 0,
           "「花子さん、こんにちは。」「残りは 3 回です。」Plain ASCII text {not a value} and a ; semicolon."
           "「一行目、続きの行。」raw text"}}},
    };
    return table;
}

TEST(ScriptProjects, RunToTheirEndAndLeaveTheExpectedState) {
    namespace fs = std::filesystem;
    std::set<std::string> folders;
    for (const auto& entry : fs::directory_iterator(std::string(NERIVO_SOURCE_DIR) + "/tests/scripts")) {
        if (entry.is_directory()) folders.insert(entry.path().filename().string());
    }
    for (const Expected& x : expectations()) {
        SCOPED_TRACE(x.project);
        ASSERT_EQ(folders.erase(x.project), 1u) << "no such project";
        test::ScriptRun run(nvcom::load_project(std::string(NERIVO_SOURCE_DIR) + "/tests/scripts/" + x.project), 600);
        ASSERT_TRUE(run.compiled()) << run.compile_error();
        ASSERT_FALSE(run.failed()) << run.error();
        ASSERT_TRUE(run.ended()) << "still running after " << run.frames_run() << " frames";
        if (x.frames > 0) EXPECT_EQ(run.frames_run(), x.frames);
        for (const auto& [name, element, value] : x.integers) EXPECT_EQ(run.integer(name, element), value) << name << "[" << element << "]";
        for (const auto& [name, element, value] : x.texts) EXPECT_EQ(run.text(name, element), value) << name << "[" << element << "]";
    }
    EXPECT_TRUE(folders.empty()) << "a project under tests/scripts has no expectations: " << *folders.begin();
}

}  // namespace
}  // namespace nv
