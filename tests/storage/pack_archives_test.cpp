// Finding, opening and indexing pack archives at start-up.
#include <gtest/gtest.h>

#include <cstdio>

#include "storage/data_file.h"
#include "storage/pack_format.h"
#include "support/crafted_archive.h"
#include "support/game_folder.h"
#include "support/open_counter.h"
#include "support/same_crc_names.h"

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

// Names sharing one CRC-32: each is found by its own name in one step. The walk over equal hashes
// opened the archive of every earlier entry of the hash to read its name, so reading n such
// entries opened archives n * n / 2 times. Counted here: each read opens its archive once.
TEST(PackIndexing, NamesOfOneHashAreFoundWithOneOpenPerRead) {
    const test::SameCrcNames same_crc(7, 0x5EED1234);
    constexpr int count = 2000;
    std::vector<pack::EntrySource> entries;
    for (int i = 0; i < count; ++i) {
        char prefix[8];
        std::snprintf(prefix, sizeof prefix, "n%05d\\", i);
        entries.push_back({same_crc(prefix), bytes_of(std::to_string(i)), {pack::Compression::store, false}});
        ASSERT_EQ(pack::name_hash(entries.back().name), 0x5EED1234u);
    }
    // The last name again in an update pack, which replaces it.
    const std::string replaced = entries.back().name;
    test::GameFolder game;
    game.write_pack("data.vpf", entries);
    game.write_pack("update1.vpf", {{replaced, bytes_of("updated"), {pack::Compression::store, false}}});
    ASSERT_EQ(game.open_packs(), 0);

    test::OpenCounter data_opens(game.root() + "data.vpf");
    ASSERT_TRUE(data_opens.watching());
    for (int i = 0; i + 1 < count; ++i) {
        ASSERT_EQ(read_text(entries[static_cast<std::size_t>(i)].name), std::to_string(i));
    }
    EXPECT_EQ(read_text(replaced), "updated");
    EXPECT_EQ(data_opens.opens(), static_cast<std::size_t>(count - 1));
}

// The same name twice among names of one hash is still found, however many share the hash.
TEST(PackIndexing, SameNameAmongNamesOfOneHashStopsWith104150) {
    const test::SameCrcNames same_crc(7, 0x0BADF00D);
    std::vector<pack::EntrySource> entries;
    for (int i = 0; i < 500; ++i) {
        char prefix[8];
        std::snprintf(prefix, sizeof prefix, "n%05d_", i);
        entries.push_back({same_crc(prefix), bytes_of("x"), {pack::Compression::store, false}});
    }
    test::GameFolder game;
    game.write_pack("a.vpf", entries);
    game.write_pack("b.vpf", {{same_crc("other__"), bytes_of("y"), {}}, {entries[321].name, bytes_of("z"), {}}});
    EXPECT_EQ(game.open_packs(), -1);
    EXPECT_TRUE(game.reported(104150));
    EXPECT_NE(game.engine().errors.last_message.find(entries[321].name), std::string::npos);
}

// The largest table the engine takes, every name with one CRC-32 and long, alike up to its last
// bytes, and reads spread over it. Start-up meets each name with the earlier ones of its hash and
// a read finds its entry, each through a table keyed by the whole name. Comparing every name with
// every earlier one of the hash (over 100 s here) and walking the entries of the hash on every
// read (about 0.2 s a read) is past the test's time limit; this takes a fraction of a second.
TEST(PackIndexing, AHundredThousandNamesOfOneHashAreIndexedAndReadInLinearTime) {
    const std::string common = "cg\\" + std::string(220, 'a');
    const test::SameCrcNames same_crc(common.size() + 7, 0xC0111DE5);
    std::vector<test::CraftedEntry> entries(pack::max_entries);
    char number[8];
    for (std::uint32_t i = 0; i < pack::max_entries; ++i) {
        std::snprintf(number, sizeof number, "%06u_", i);
        entries[i].name = same_crc(common + number);
        entries[i].data = {static_cast<std::uint8_t>(i)};
    }
    test::GameFolder game;
    test::write_crafted_archive(game.root() + "data.vpf", entries);
    ASSERT_EQ(game.open_packs(), 0);
    for (std::uint32_t i = 0; i < pack::max_entries; i += 50) {
        FileRequest request;
        ASSERT_EQ(read_data_file(request, entries[i].name, true, true), read_ok);
        ASSERT_EQ(request.data, entries[i].data);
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
