// Reading pack entries: stored and deflated data, the check value and repair from the parity.
#include <gtest/gtest.h>

#include "storage/data_file.h"
#include "storage/pack_format.h"
#include "support/game_folder.h"

namespace nv {
namespace {

using test::bytes_of;

// The directory entry of the archive's only entry.
pack::DirectoryEntry only_entry(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    std::size_t offset = 0;
    pack::DirectoryEntry entry;
    EXPECT_TRUE(pack::parse_directory_entry(std::span(bytes).subspan(pack::header_size), offset, entry));
    return entry;
}

void flip_byte(const std::string& path, std::uint64_t position) {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekg(static_cast<std::streamoff>(position));
    char c = 0;
    f.read(&c, 1);
    c = static_cast<char>(c ^ 0x5A);
    f.seekp(static_cast<std::streamoff>(position));
    f.write(&c, 1);
}

struct DamageCase {
    const char* label;
    pack::Compression compression;
    bool repair;
    std::vector<std::uint32_t> damaged_blocks;  // of the stored bytes
    int expected;
};

TEST(PackRead, DamagedBlocksAreRepairedOrReported) {
    const DamageCase cases[] = {
        {"stored intact", pack::Compression::store, true, {}, read_ok},
        {"stored, one block", pack::Compression::store, true, {3}, read_ok},
        {"deflated, one block", pack::Compression::deflate, true, {1}, read_ok},
        {"stored, last short block", pack::Compression::store, true, {9}, read_ok},
        {"stored, two blocks", pack::Compression::store, true, {2, 5}, read_damaged},
        {"deflated, two blocks", pack::Compression::deflate, true, {0, 2}, read_damaged},
        {"stored, no repair data", pack::Compression::store, false, {4}, read_damaged},
    };
    const std::vector<std::uint8_t> original = test::sample_data(9 * 1024 + 300, 7);
    for (const DamageCase& c : cases) {
        test::GameFolder game;
        const std::string path = game.root() + "data.vpf";
        game.write_pack("data.vpf", {{"cg\\bg.png", original, {c.compression, c.repair}}});
        const pack::DirectoryEntry entry = only_entry(path);
        for (const std::uint32_t block : c.damaged_blocks) {
            const std::uint32_t at = std::min(block * 1024 + 100, entry.stored_size - 1);
            flip_byte(path, entry.data_position + at);
        }
        ASSERT_EQ(game.open_packs(), 0);
        FileRequest request;
        EXPECT_EQ(read_data_file(request, "cg\\bg.png", true, true), c.expected) << c.label;
        EXPECT_EQ(request.file_type, FileType::png) << c.label;
        if (c.expected == read_ok) {
            EXPECT_EQ(request.data, original) << c.label;
        } else {
            EXPECT_TRUE(game.reported(104100)) << c.label;
            EXPECT_NE(game.engine().errors.last_message.find(".\\data.vpf"), std::string::npos);
        }
    }
}

TEST(PackRead, WrongCheckValueWithoutRepairDataFailsWith104100) {
    test::GameFolder game;
    const std::string path = game.root() + "data.vpf";
    game.write_pack("data.vpf", {{"a.bin", bytes_of("intact bytes"), {pack::Compression::store, false}}});
    const pack::DirectoryEntry entry = only_entry(path);
    // The check value is the last field of the directory entry.
    flip_byte(path, pack::header_size + entry.offset + pack::directory_entry_size(entry.name.size()) - 1);
    ASSERT_EQ(game.open_packs(), 0);
    FileRequest request;
    EXPECT_EQ(read_data_file(request, "a.bin", true, true), read_damaged);
    EXPECT_TRUE(game.reported(104100));
}

TEST(PackRead, ImpossibleSizesAreReportedNotAllocated) {
    test::GameFolder game;
    const std::string path = game.root() + "data.vpf";
    game.write_pack("data.vpf", {{"a.bin", test::sample_data(5000, 1), {pack::Compression::deflate, true}}});
    const pack::DirectoryEntry entry = only_entry(path);
    // Size field: 0xFFFFFFFF bytes from a few hundred stored bytes.
    const std::uint64_t size_at = pack::header_size + entry.offset + 5 + entry.name.size() + 2;
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(size_at));
    f.write("\xff\xff\xff\xff", 4);
    f.close();
    ASSERT_EQ(game.open_packs(), 0);
    FileRequest request;
    EXPECT_EQ(read_data_file(request, "a.bin", true, true), read_damaged);
    EXPECT_TRUE(game.reported(104100));
}

TEST(PackFormat, NameLengthPermutationIsThirteenExchanges) {
    int moved = 0;
    std::array<bool, 256> seen{};
    for (std::size_t i = 0; i < 256; ++i) {
        const auto v = pack::name_length_permutation[i];
        EXPECT_FALSE(seen[v]);
        seen[v] = true;
        if (v != i) {
            ++moved;
            EXPECT_EQ(pack::name_length_permutation[v], i);  // pairwise exchanges
        }
    }
    EXPECT_EQ(moved, 26);
    for (std::size_t length = 0; length <= pack::max_name_length; ++length) {
        EXPECT_EQ(pack::decode_name_length(pack::encode_name_length(length)), length);
    }
}

}  // namespace
}  // namespace nv
