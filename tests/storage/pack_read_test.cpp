// Reading pack entries: stored and deflated data, the check value and repair from the parity.
#include <sys/resource.h>

#include <gtest/gtest.h>

#include "storage/data_file.h"
#include "storage/pack_archives.h"
#include "storage/pack_file.h"
#include "storage/pack_format.h"
#include "support/game_folder.h"

#if defined(__SANITIZE_ADDRESS__)
#define NERIVO_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NERIVO_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef NERIVO_ADDRESS_SANITIZER
#define NERIVO_ADDRESS_SANITIZER 0
#endif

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

void write_u32(const std::string& path, std::uint64_t position, std::uint32_t value) {
    std::uint8_t bytes[4];
    pack::put_u32(bytes, value);
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(position));
    f.write(reinterpret_cast<const char*>(bytes), 4);
}

// Where the size field of an entry lies in the archive.
std::uint64_t size_field(const pack::DirectoryEntry& entry) {
    return pack::header_size + entry.offset + 5 + entry.name.size() + 2;
}

// Bytes that do not deflate: the stored bytes of a deflated entry are about as many.
std::vector<std::uint8_t> noise(std::size_t size) {
    std::vector<std::uint8_t> data(size);
    std::uint64_t x = 88172645463325252ull;
    for (std::uint8_t& b : data) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        b = static_cast<std::uint8_t>(x >> 32);
    }
    return data;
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

// A deflated entry gives exactly its declared size: a stream that ends early or goes on past it
// is refused with the error for each case, and so is a compression method the engine lacks.
TEST(PackRead, DeflatedEntriesInflateToExactlyTheirSize) {
    struct Case {
        const char* label;
        std::size_t data_size;
        std::int64_t size_change;    // added to the declared size
        std::int64_t stored_change;  // added to the stored size
        std::uint8_t compression;
        int expected;
        std::uint32_t error;
    };
    const Case cases[] = {
        {"as written", 100000, 0, 0, pack::compression_deflated, read_ok, 0},
        {"empty", 0, 0, 0, pack::compression_deflated, read_ok, 0},
        {"declared one byte short", 100000, -1, 0, pack::compression_deflated, read_damaged, 900040},
        {"declared one byte more", 100000, 1, 0, pack::compression_deflated, read_damaged, 104100},
        {"stream cut", 100000, 0, -10, pack::compression_deflated, read_damaged, 104100},
        {"unknown compression", 100000, 0, 0, 2, read_failed, 901040},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        test::GameFolder game;
        const std::string path = game.root() + "data.vpf";
        const std::vector<std::uint8_t> data = test::sample_data(c.data_size, 9);
        game.write_pack("data.vpf", {{"a.bin", data, {pack::Compression::deflate, false}}});
        const pack::DirectoryEntry entry = only_entry(path);
        write_u32(path, size_field(entry), static_cast<std::uint32_t>(entry.size + c.size_change));
        write_u32(path, size_field(entry) + 4, static_cast<std::uint32_t>(entry.stored_size + c.stored_change));
        std::fstream(path, std::ios::in | std::ios::out | std::ios::binary).seekp(static_cast<std::streamoff>(size_field(entry) - 1)).put(static_cast<char>(c.compression));
        ASSERT_EQ(game.open_packs(), 0);
        FileRequest request;
        EXPECT_EQ(read_data_file(request, "a.bin", true, true), c.expected);
        if (c.expected == read_ok) {
            EXPECT_EQ(request.data, data);
        } else {
            EXPECT_TRUE(game.reported(c.error)) << game.engine().errors.last_number;
        }
    }
}

// An entry of about 1 MiB of stored bytes that declares 1 GiB: as much as a deflate stream of that
// length can give, but not what this one gives. Read with the address space limited to far less
// than the declared size, the read still ends in 104100 rather than an allocation failure: the
// buffer grows with what the stream gives, never to the declared size up front.
TEST(PackRead, DeclaredSizeBeyondTheStreamCostsOnlyWhatTheStreamGives) {
#if NERIVO_ADDRESS_SANITIZER
    GTEST_SKIP() << "an address space limit does not go with the sanitizer's shadow memory";
#else
    test::GameFolder game;
    const std::string path = game.root() + "data.vpf";
    game.write_pack("data.vpf", {{"movie.dat", noise(1 << 20), {pack::Compression::deflate, false}}});
    const pack::DirectoryEntry entry = only_entry(path);
    write_u32(path, size_field(entry), (1u << 30) - 1);
    ASSERT_EQ(game.open_packs(), 0);
    const auto read_with_little_memory = [&] {
        long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        const rlim_t limit = static_cast<rlim_t>(pages) * 4096 + (256u << 20);
        const rlimit r{limit, limit};
        ::setrlimit(RLIMIT_AS, &r);
        FileRequest request;
        const int result = read_data_file(request, "movie.dat", true, true);
        std::exit(result == read_damaged && game.reported(104100) ? 0 : 10 + static_cast<int>(game.engine().errors.last_number % 100));
    };
    EXPECT_EXIT(read_with_little_memory(), ::testing::ExitedWithCode(0), "");
#endif
}

// The archive is cut after it was opened for a read, as when another program rewrites it or a
// removable disk goes away: the read fails with 104100 instead of the process dying of a signal.
TEST(PackRead, ArchiveCutWhileOpenGivesDamagedNotASignal) {
    struct Case {
        const char* label;
        pack::Compression compression;
        bool inside_directory;  // cut before the entry's own fields, else inside its data
    };
    const Case cases[] = {
        {"deflated, cut inside the data", pack::Compression::deflate, false},
        {"stored, cut inside the data", pack::Compression::store, false},
        {"deflated, cut inside the directory", pack::Compression::deflate, true},
    };
    const std::vector<std::uint8_t> original = test::sample_data(256 * 1024, 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        test::GameFolder game;
        const std::string path = game.root() + "data.vpf";
        game.write_pack("data.vpf", {{"bgm\\title.dat", original, {c.compression, true}}});
        const pack::DirectoryEntry entry = only_entry(path);
        ASSERT_EQ(game.open_packs(), 0);
        FileRequest request;
        ASSERT_EQ(find_pack_entry(request, "bgm\\title.dat"), static_cast<int>(FileSource::pack));
        PackFile file;
        ASSERT_TRUE(file.open(game.engine(), request.pack));
        std::filesystem::resize_file(path, c.inside_directory ? pack::header_size + 8 : entry.data_position + 4096);
        EXPECT_EQ(read_pack_entry(game.engine(), file, request, "bgm\\title.dat"), read_damaged);
        EXPECT_TRUE(game.reported(104100));
        EXPECT_TRUE(request.data.empty());
    }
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
