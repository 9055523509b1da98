// Save files written by the engine's writer: the block table and the order of blocks when a
// file is made, rewritten and appended to, the file names scripts give, and where the files go
// when the game folder cannot be written.
#include <gtest/gtest.h>

#include "save/save_location.h"
#include "save/save_names.h"
#include "save/save_staging.h"
#include "save/save_writing.h"
#include "save/save_test_support.h"

namespace nv {
namespace {

using test::file_bytes;
using test::integer_record;
using test::table_entry;
using test::u32_at;

// Writes the staged records under the disk name leaf. The second argument is the script-facing
// path with a backslash, and that is the path error messages quote.
int write(Engine& e, const std::string& leaf) { return save::write_staged(e, leaf, "save\\" + leaf, "save_write"); }

void stage(Engine& e, int block, const save::Record& record) { e.save.staged[static_cast<std::size_t>(block - 1)] = record; }

TEST(SaveFiles, BlocksAreWrittenReplacedInTheirPlaceAndAppended) {
    test::SaveGame game;
    Engine& e = game.engine();
    const std::string path = game.root() + "save/data01.sd";
    const save::Record three = integer_record(3), five = integer_record(5);
    // Block 5 is staged before block 3, yet the file lists them by block number, not by staging
    // order.
    stage(e, 5, five);
    stage(e, 3, three);
    ASSERT_EQ(write(e, "data01.sd"), 0);

    std::vector<std::uint8_t> file = file_bytes(path);
    // Four signature bytes are followed by 32-bit little-endian words read by u32_at. Only blocks
    // 3 and 5 may have a nonzero table entry, because a zero entry marks a block that is absent.
    ASSERT_GE(file.size(), save::first_block_offset);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "NVSD");
    EXPECT_EQ(u32_at(file, 4), 192u);
    EXPECT_EQ(u32_at(file, 8), 2u) << "block count";
    EXPECT_EQ(u32_at(file, 12), 1024u);
    for (int j = 1; j <= save::block_limit; ++j) {
        if (j != 3 && j != 5) ASSERT_EQ(table_entry(file, j), 0u) << "entry of block " << j;
    }
    // Each block is its 4-byte block number followed by its record. So block 5 starts four bytes
    // plus block 3's record after 4112, and the file ends two numbers and two records past 4112.
    EXPECT_EQ(table_entry(file, 3), 4112u);
    EXPECT_EQ(table_entry(file, 5), 4112u + 4 + three.size()) << "blocks in increasing order";
    EXPECT_EQ(u32_at(file, 4112), 3u);
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin() + 4116, file.begin() + 4116 + static_cast<long>(three.size())), three);
    EXPECT_EQ(file.size(), 4112 + 8 + three.size() + five.size());
    // A successful write releases every staged slot. On failure the slots stay in use, as the
    // refusal tests below check.
    for (int j = 1; j <= save::block_limit; ++j) EXPECT_FALSE(save::slot_in_use(e, j));

    // Block 3 again, with a larger record: it keeps its place before block 5, which is copied.
    const save::Record three_again = integer_record(INT64_MAX / 3);
    // This record is larger, so block 3 keeps its entry of 4112 and block 5 has to move to the new
    // end of block 3.
    stage(e, 3, three_again);
    ASSERT_EQ(write(e, "data01.sd"), 0);
    file = file_bytes(path);
    EXPECT_EQ(u32_at(file, 8), 2u);
    EXPECT_EQ(table_entry(file, 3), 4112u);
    EXPECT_EQ(test::saved_integer(file, 3), INT64_MAX / 3);
    const std::uint32_t at5 = table_entry(file, 5);
    EXPECT_EQ(at5, 4112u + 4 + three_again.size());
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin() + at5 + 4, file.end()), five) << "block 5 copied unchanged";

    // A new number is appended at the end; nothing before it moves.
    const std::vector<std::uint8_t> before = file;
    // Block 1024 is not yet in the file, so it is appended. Its entry equals the old file size,
    // and the block count goes from 2 to 3.
    stage(e, 1024, integer_record(1024));
    ASSERT_EQ(write(e, "data01.sd"), 0);
    file = file_bytes(path);
    EXPECT_EQ(u32_at(file, 8), 3u);
    EXPECT_EQ(table_entry(file, 1024), before.size());
    EXPECT_TRUE(std::equal(before.begin() + 4112, before.end(), file.begin() + 4112));
    EXPECT_EQ(test::saved_integer(file, 1024), 1024);
    EXPECT_EQ(test::saved_integer(file, 5), 5);
}

TEST(SaveFiles, ADamagedTailIsDroppedWhenTheFileIsRewritten) {
    test::SaveGame game;
    Engine& e = game.engine();
    const std::string path = game.root() + "save/d.sd";
    // Blocks 1 and 2 are written, then the last three bytes are dropped, so block 2's record runs
    // past the end of the file.
    std::vector<std::uint8_t> file = test::save_file({{1, integer_record(1)}, {2, integer_record(2)}});
    file.resize(file.size() - 3);  // block 2 cut short
    test::write_bytes(path, file);
    stage(e, 1, integer_record(10));
    // Rewriting block 1 keeps only blocks that read whole. The count drops from 2 to 1.
    ASSERT_EQ(write(e, "d.sd"), 0);
    file = file_bytes(path);
    EXPECT_EQ(u32_at(file, 8), 1u);
    EXPECT_EQ(table_entry(file, 2), 0u) << "no entry points into nothing";
    EXPECT_EQ(test::saved_integer(file, 1), 10);
}

TEST(SaveFiles, AnOldFileThatIsNoSaveFileIsRefusedAndTheRecordsStay) {
    struct Case {
        std::vector<std::uint8_t> file;
        std::uint32_t error;
    };
    // Byte 4 is the low byte of the version word, 192. Setting it to 191 leaves an otherwise valid
    // empty file with another version.
    const std::vector<std::uint8_t> empty = test::save_file({});
    std::vector<std::uint8_t> other_version = empty;
    other_version[4] = 191;
    // A wrong signature, a file shorter than its fixed fields and a cut table all give one error
    // number. A readable header with another version gives a different one.
    const Case cases[] = {
        {{'N', 'V', 'S', 'X', 192, 0, 0, 0}, 108030},
        {{'N', 'V'}, 108030},
        {std::vector<std::uint8_t>(empty.begin(), empty.begin() + 100), 108030},  // the table cut short
        {other_version, 108040},
    };
    for (const Case& c : cases) {
        test::SaveGame game;
        Engine& e = game.engine();
        e.errors.shown = true;
        test::write_bytes(game.root() + "save/x.sd", c.file);
        stage(e, 1, integer_record(1));
        // Each refusal returns -1 and records the error number. It also leaves block 1 staged and
        // the old file exactly as it was.
        EXPECT_EQ(write(e, "x.sd"), -1);
        EXPECT_EQ(e.errors.last_number, c.error);
        EXPECT_TRUE(save::slot_in_use(e, 1));
        EXPECT_EQ(file_bytes(game.root() + "save/x.sd"), c.file);
    }
}

TEST(SaveFiles, AFileThatCannotBeMadeReportsTheSystemError) {
    test::SaveGame game;
    Engine& e = game.engine();
    e.errors.shown = true;
    // A plain file named save stands where the save folder has to be created, so the output file
    // cannot be made.
    test::write_bytes(game.root() + "save", {1});  // a file where the folder should be
    stage(e, 1, integer_record(1));
    EXPECT_EQ(write(e, "x.sd"), -1);
    EXPECT_EQ(e.errors.last_number, 102140u);
    EXPECT_NE(e.errors.last_message.find("save\\x.sd"), std::string::npos) << e.errors.last_message;
    EXPECT_TRUE(save::slot_in_use(e, 1));
}

TEST(SaveFiles, FileNames) {
    struct Case {
        const char* given;
        save::NameResult result;
        const char* leaf;
    };
    // Names are lowercased and get .sd unless they already end in it in any case; a.sd.bak does
    // not, so it gets a second suffix. Either slash counts as a folder. Thirty-two characters pass
    // and thirty-three do not, counted before the suffix. The last case keeps its trail bytes as
    // given, neither splitting the name nor being lowercased.
    const Case cases[] = {
        {"Data01", save::NameResult::ok, "data01.sd"},
        {"DATA01.SD", save::NameResult::ok, "data01.sd"},
        {"a.sd.bak", save::NameResult::ok, "a.sd.bak.sd"},
        {"a/b", save::NameResult::has_folder, nullptr},
        {"a\\b", save::NameResult::has_folder, nullptr},
        {"12345678901234567890123456789012", save::NameResult::ok, "12345678901234567890123456789012.sd"},
        {"123456789012345678901234567890123", save::NameResult::too_long, nullptr},
        {"\x95\x5C\x83\x41", save::NameResult::ok, "\x95\x5C\x83\x41.sd"},  // 表ア: trail bytes "\" and "A"
    };
    for (const Case& c : cases) {
        std::string leaf;
        EXPECT_EQ(save::file_name(c.given, leaf), c.result) << c.given;
        if (c.leaf != nullptr) EXPECT_EQ(leaf, c.leaf) << c.given;
    }
}

TEST(SaveFiles, AReadOnlyGameSavesIntoTheUsersDataFolder) {
    test::SaveGame game;
    Engine& e = game.engine();
    const std::string data = test::make_temp_folder("save-data");
    e.process.read_only_folder = true;
    e.process.data_folder = data;
    // With the game folder read-only, saves go under the user's data folder, in a folder built
    // from the project key that SaveGame sets.
    const std::string user_save = data + "nerivo/:games:demo:nerivo/save/";
    EXPECT_EQ(save::write_folder(e), user_save);

    // The game ships a save file: it is read until the user has one of their own, and a save
    // keeps its blocks.
    test::write_bytes(game.root() + "save/shipped.sd", test::save_file({{7, integer_record(7)}}));
    EXPECT_EQ(save::file_paths(e, "shipped.sd").existing, game.root() + "save/shipped.sd");
    stage(e, 1, integer_record(1));
    // The write starts from the shipped file's blocks, so the user's copy holds block 7 as well as
    // the new block 1.
    ASSERT_EQ(write(e, "shipped.sd"), 0);
    const auto file = file_bytes(user_save + "shipped.sd");
    EXPECT_EQ(test::saved_integer(file, 7), 7);
    EXPECT_EQ(test::saved_integer(file, 1), 1);
    EXPECT_EQ(save::file_paths(e, "shipped.sd").existing, user_save + "shipped.sd");
    // saved_integer returns INT64_MIN for a block it cannot read. Here block 1 has no entry in the
    // game's copy.
    EXPECT_EQ(test::saved_integer(file_bytes(game.root() + "save/shipped.sd"), 1), INT64_MIN) << "the game's copy is untouched";

    // Names in Shift-JIS are UTF-8 on disk.
    stage(e, 2, integer_record(2));
    ASSERT_EQ(write(e, "\x83\x5A\x81\x5B\x83\x75.sd"), 0);  // セーブ
    EXPECT_TRUE(std::filesystem::exists(user_save + "セーブ.sd"));
    // SaveGame removes only its own root, so the data folder is removed here.
    std::filesystem::remove_all(data);
}

}  // namespace
}  // namespace nv
