// The image set file: what the writer lays down is what the reader takes back, and the reader
// refuses every file whose tables do not fit it.
#include "graphics/image_set_format.h"

#include <gtest/gtest.h>

#include <cstring>

namespace nv::image_set {
namespace {

// Narrows each int to a byte so the test data can be listed as plain numbers.
std::vector<std::uint8_t> bytes(std::initializer_list<int> values) {
    std::vector<std::uint8_t> out;
    for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

// The first entry has 18 colour bytes and 2 alpha bytes, and the second has a single colour byte
// and no alpha; three free values come with them. The file is the 32-byte header, 24 table bytes
// and 21 data bytes, 77 bytes in all.
std::vector<std::uint8_t> sample_set() {
    std::vector<EntryPictures> entries(2);
    entries[0].colour = bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18});
    entries[0].alpha = bytes({200, 201});
    entries[1].colour = bytes({42});
    return write_image_set(entries, {7, -8, 0x12345678});
}

TEST(ImageSetFormat, WrittenSetsReadBackUnscrambled) {
    const std::vector<std::uint8_t> file = sample_set();
    ASSERT_EQ(file.size(), header_size + 2 * table_entry_size + 18 + 2 + 1);
    // Scrambled on disk: the first colour byte is stored combined with the pattern's first byte,
    // the alpha block starts the pattern again.
    EXPECT_EQ(file[56], 1 ^ scramble_pattern[0]);
    // Byte 16 of the colour block is combined with pattern byte 0 again, so the pattern has come
    // round by then.
    EXPECT_EQ(file[56 + 16], 17 ^ scramble_pattern[0]);
    // The alpha block at 74, right after the 18 colour bytes, starts again from pattern byte 0
    // rather than carrying on.
    EXPECT_EQ(file[56 + 18], 200 ^ scramble_pattern[0]);

    ImageSetFile set;
    ASSERT_EQ(read_image_set(file, set), ReadProblem::none);
    ASSERT_EQ(set.entries.size(), 2u);
    EXPECT_EQ(set.alpha_flag, 0u) << "the second entry has no alpha picture";
    EXPECT_EQ(set.free_values, (std::array<std::int32_t, 3>{7, -8, 0x12345678}));
    const auto colour0 = set.colour(0), alpha0 = set.alpha(0), colour1 = set.colour(1);
    EXPECT_EQ(std::vector<std::uint8_t>(colour0.begin(), colour0.end()),
              bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}));
    EXPECT_EQ(std::vector<std::uint8_t>(alpha0.begin(), alpha0.end()), bytes({200, 201}));
    EXPECT_EQ(std::vector<std::uint8_t>(colour1.begin(), colour1.end()), bytes({42}));
    // An entry written without alpha reads back an empty alpha range.
    EXPECT_TRUE(set.alpha(1).empty());

    std::vector<EntryPictures> all_alpha(1);
    all_alpha[0].colour = bytes({1});
    all_alpha[0].alpha = bytes({2});
    ASSERT_EQ(read_image_set(write_image_set(all_alpha, {}), set), ReadProblem::none);
    // With every entry carrying alpha, the flag becomes 1.
    EXPECT_EQ(set.alpha_flag, 1u);
    // A set with no entries still writes and reads as a valid file.
    ASSERT_EQ(read_image_set(write_image_set({}, {}), set), ReadProblem::none);
    EXPECT_TRUE(set.entries.empty());
}

// Writes v lowest byte first over four bytes already in the file.
void put_u32(std::vector<std::uint8_t>& f, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Each case damages one field of a fresh sample file. The entry count sits at offset 8, and the
// data starts at 56, after the 32-byte header and three 8-byte tables.
TEST(ImageSetFormat, ReaderRefusesFilesWhoseTablesDoNotFit) {
    // The sample's tables: offsets at 32, 36; colour lengths at 40, 44; alpha lengths at 48, 52.
    struct Case {
        const char* what;
        std::size_t at;  // where to write (SIZE_MAX: cut the file to `value` bytes)
        std::uint32_t value;
        ReadProblem expected;
    };
    // Count 7 needs 7 x 12 = 84 table bytes after the header, which runs past the 77-byte file. A
    // colour length of 2 for entry 1, at offset 76, ends at 78. Offset 60 for entry 1 falls inside
    // entry 0's bytes 56 to 75.
    const Case cases[] = {
        {"shorter than the header", SIZE_MAX, 31, ReadProblem::too_short},
        {"count beyond the file", 8, 7, ReadProblem::tables_outside},
        {"count that overflows 32-bit table sizes", 8, 0x40000000, ReadProblem::tables_outside},
        {"count that would need 48 GiB of tables", 8, 0xFFFFFFFF, ReadProblem::tables_outside},
        {"data past the end", 44, 2, ReadProblem::entry_outside},
        {"alpha past the end", 52, 1, ReadProblem::entry_outside},
        {"offset inside the tables", 32, 40, ReadProblem::entry_outside},
        {"offset and length wrapping past 4 GiB", 36, 0xFFFFFFFF, ReadProblem::entry_outside},
        {"lengths wrapping past 4 GiB", 40, 0xFFFFFFF0, ReadProblem::entry_outside},
        {"entries sharing bytes", 36, 60, ReadProblem::entries_overlap},
        {"file cut inside the data", SIZE_MAX, 70, ReadProblem::entry_outside},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> file = sample_set();
        if (c.at == SIZE_MAX) file.resize(c.value);
        else put_u32(file, c.at, c.value);
        ImageSetFile set;
        // Filled first, so each refusal must also empty what the set held before.
        set.entries.resize(3);
        EXPECT_EQ(read_image_set(file, set), c.expected) << c.what;
        EXPECT_TRUE(set.entries.empty() && set.data.empty()) << c.what;
    }
}

}  // namespace
}  // namespace nv::image_set
