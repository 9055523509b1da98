// Finding, opening and indexing pack archives at start-up.
#include <gtest/gtest.h>

#include "storage/data_file.h"
#include "storage/pack_format.h"
#include "support/game_folder.h"

namespace nv {
namespace {

using test::bytes_of;

std::string read_text(std::string_view name) {
    FileRequest request;
    if (read_data_file(request, name, false, true) != read_ok) return "<not read>";
    return {request.data.begin(), request.data.end()};
}

std::vector<std::string> archive_names(Engine& e) {
    std::vector<std::string> names;
    for (const PackArchive& a : e.storage.archives) names.push_back(a.name);
    return names;
}

TEST(PackDiscovery, SearchesProgramFolderAndItsPacFolderOnly) {
    test::GameFolder game;
    game.write_pack("a.vpf", {{"a.txt", bytes_of("a"), {}}});
    game.write_pack("PAC/B.VPF", {{"b.txt", bytes_of("b"), {}}});
    game.write_pack("pac/sub/c.vpf", {{"c.txt", bytes_of("c"), {}}});
    game.write_pack("other/d.vpf", {{"d.txt", bytes_of("d"), {}}});
    ASSERT_EQ(game.open_packs(), 0);
    // Paths are stored lowered, with "\" separators.
    EXPECT_EQ(archive_names(game.engine()), (std::vector<std::string>{".\\a.vpf", ".\\pac\\b.vpf"}));
    EXPECT_EQ(read_text("b.txt"), "b");
    EXPECT_EQ(read_text("c.txt"), "<not read>");
    EXPECT_EQ(read_text("d.txt"), "<not read>");
}

TEST(PackDiscovery, FileWithOtherMagicIsIgnoredSilently) {
    test::GameFolder game;
    game.write_file("fake.vpf", bytes_of("PK\x03\x04 this is not an archive of ours......................"));
    game.write_file("tiny.vpf", bytes_of("VP"));
    ASSERT_EQ(game.open_packs(), 0);
    EXPECT_TRUE(game.engine().storage.archives.empty());
    EXPECT_FALSE(game.engine().quit_request);
}

TEST(PackDiscovery, OldVersionIsRefusedWith104120) {
    test::GameFolder game;
    pack::Header header;
    header.version = pack::oldest_version - 1;
    const auto bytes = pack::make_header(header);
    game.write_file("old.vpf", {bytes.begin(), bytes.end()});
    EXPECT_EQ(game.open_packs(), -1);
    EXPECT_TRUE(game.reported(104120));
}

TEST(PackDiscovery, HundredArchivesOpenAndTheNextIsRefused) {
    for (const int count : {100, 101}) {
        test::GameFolder game;
        for (int i = 0; i < count; ++i) {
            const std::string number = std::to_string(i);
            game.write_pack(std::string("pac/p").append(number).append(".vpf"),
                            {{std::string("f").append(number), bytes_of("x"), {}}});
        }
        if (count == 100) {
            EXPECT_EQ(game.open_packs(), 0);
            EXPECT_EQ(game.engine().storage.archives.size(), 100u);
        } else {
            EXPECT_EQ(game.open_packs(), -1);
            EXPECT_TRUE(game.reported(104130));
        }
    }
}

TEST(PackDiscovery, TooManyEntriesAreRefusedWith104140) {
    test::GameFolder game;
    pack::Header header;
    header.entry_count = pack::max_entries + 1;
    const auto bytes = pack::make_header(header);
    game.write_file("big.vpf", {bytes.begin(), bytes.end()});
    EXPECT_EQ(game.open_packs(), -1);
    EXPECT_TRUE(game.reported(104140));
}

TEST(PackIndexing, UpdatePacksReplaceEarlierEntriesInSlotOrder) {
    test::GameFolder game;
    game.write_pack("data.vpf", {{"nvbin\\nvt00001.vbn", bytes_of("regular"), {}},
                                 {"keep.txt", bytes_of("kept"), {}}});
    game.write_pack("update2.vpf", {{"nvbin\\nvt00001.vbn", bytes_of("update2"), {}}});
    game.write_pack("pac/Update1.vpf", {{"nvbin\\nvt00001.vbn", bytes_of("update1"), {}}});
    ASSERT_EQ(game.open_packs(), 0);
    EXPECT_EQ(archive_names(game.engine()),
              (std::vector<std::string>{".\\data.vpf", ".\\pac\\update1.vpf", ".\\update2.vpf"}));
    EXPECT_EQ(read_text("nvbin\\nvt00001.vbn"), "update2");
    EXPECT_EQ(read_text("keep.txt"), "kept");
}

TEST(PackIndexing, SameNameInTwoRegularArchivesStopsWith104150) {
    test::GameFolder game;
    game.write_pack("a.vpf", {{"same.txt", bytes_of("a"), {}}});
    game.write_pack("b.vpf", {{"same.txt", bytes_of("b"), {}}});
    EXPECT_EQ(game.open_packs(), -1);
    EXPECT_TRUE(game.reported(104150));
}

TEST(PackIndexing, ConfigurationEntrySetsPackedMode) {
    for (const bool with_config : {false, true}) {
        test::GameFolder game;
        std::vector<pack::EntrySource> entries{{"a.txt", bytes_of("a"), {}}};
        if (with_config) entries.push_back({"NVBIN\\nvcfg.vbn", bytes_of("c"), {}});
        game.write_pack("data.vpf", entries);
        ASSERT_EQ(game.open_packs(), 0);
        EXPECT_EQ(game.engine().process.packed_mode, with_config);
    }
}

TEST(PackIndexing, DirectoryRunningPastItsSizeIsRefused) {
    test::GameFolder game;
    game.write_pack("data.vpf", {{"a.txt", bytes_of("a"), {}}});
    std::fstream f(game.root() + "data.vpf", std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(12);
    const char size[4] = {5, 0, 0, 0};  // shorter than the one entry
    f.write(size, 4);
    f.close();
    EXPECT_EQ(game.open_packs(), -1);
    EXPECT_TRUE(game.reported(104120));
}

}  // namespace
}  // namespace nv
