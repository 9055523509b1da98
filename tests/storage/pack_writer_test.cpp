// What the archive writer refuses before it writes anything.
#include <filesystem>

#include <gtest/gtest.h>

#include "storage/pack_writer.h"
#include "support/test_engine.h"

namespace nv {
namespace {

// Each case must be refused with its message and leave no file behind, so the checks run before
// the archive is created.
TEST(PackWriter, RefusesNamesTheFormatOrTheLookupCannotTake) {
    struct Case {
        const char* label;
        std::vector<std::string> names;
        std::string message;
    };
    // The case pair shows that names are compared without regard to case, and the last case is
    // only one entry past pack::max_entries.
    const Case cases[] = {
        {"too long", {std::string(256, 'a')}, "name longer than 255 bytes"},
        {"empty", {""}, "empty name"},
        {"same but for case", {"cg\\A.png", "CG\\a.PNG"}, "duplicate entry name"},
        {"too many", std::vector<std::string>(pack::max_entries + 1, "x"), "too many entries"},
    };
    const std::string folder = test::make_temp_folder("writer");
    for (const Case& c : cases) {
        pack::ArchiveWriter writer;
        std::string error;
        EXPECT_FALSE(writer.open(folder + "x.vpf", c.names, error)) << c.label;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.label << ": " << error;
        EXPECT_FALSE(std::filesystem::exists(folder + "x.vpf")) << c.label;
    }
    // 255 bytes, one under the refused length, is accepted, so the limit is exactly 255.
    pack::ArchiveWriter longest;
    std::string error;
    EXPECT_TRUE(longest.open(folder + "y.vpf", {std::string(255, 'a')}, error)) << error;
    // Removes the shared folder, with y.vpf in it.
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace nv
