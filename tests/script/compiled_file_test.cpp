// The compiled file container: the variable count version test and script body unmasking.
#include <gtest/gtest.h>

#include "script/compiled_file.h"
#include "storage/pack_format.h"
#include "support/game_folder.h"

namespace nv {
namespace {

// Bytes 4, 8 and 12 hold the version, the count and a second count. The version must be exactly
// 466 and the file 16 bytes long, so a 15-byte file, which cuts the second count, is refused like
// a wrong version.
TEST(VariableCountFile, OnlyThisEngineVersionAndReachableCountsAreAccepted) {
    struct Case {
        std::uint32_t version;
        std::size_t size;
        std::uint32_t count;
        int expected;
        std::uint32_t error;
    };
    // Counts up to 0xFFFF load, while 0x10000 is refused with its own error number.
    const Case cases[] = {
        {466, 16, 1200, 0, 0},       {465, 16, 1200, -1, 105000}, {467, 16, 1200, -1, 105000},
        {466, 15, 1200, -1, 105000}, {466, 16, 0xFFFF, 0, 0},     {466, 16, 0x10000, -1, 104010},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.version << " " << c.size << " " << c.count);
        test::GameFolder game;
        std::vector<std::uint8_t> file(16, 0);
        pack::put_u32(&file[4], c.version);
        pack::put_u32(&file[8], c.count);
        pack::put_u32(&file[12], 34);
        file.resize(c.size);
        VariableCount count;
        EXPECT_EQ(parse_variable_count(file, count), c.expected);
        if (c.expected == 0) {
            EXPECT_EQ(count.count, c.count);
            EXPECT_EQ(count.second_count, 34u);
        } else {
            EXPECT_TRUE(game.reported(c.error));
        }
    }
}

TEST(ScriptBody, EachRegionIsUnmaskedFromKeyByteZero) {
    const ScriptKey key = script_key();
    // Region sizes that are not multiples of four show a key index carried across regions.
    const std::uint32_t sizes[4] = {5, 7, 3, 6};
    std::vector<std::uint8_t> plain(32, 0);
    for (int r = 0; r < 4; ++r) pack::put_u32(&plain[12 + 4 * static_cast<std::size_t>(r)], sizes[r]);
    for (std::uint32_t i = 0; i < 21; ++i) plain.push_back(static_cast<std::uint8_t>(0x30 + i));

    std::vector<std::uint8_t> masked = plain;
    std::size_t at = 32;
    for (const std::uint32_t size : sizes) {
        for (std::uint32_t i = 0; i < size; ++i) masked[at + i] ^= key[i % 4];
        at += size;
    }
    std::vector<std::uint8_t> unmasked = masked;
    ASSERT_EQ(unmask_script_body(unmasked, key), 0);
    EXPECT_EQ(unmasked, plain);

    std::vector<std::uint8_t> continued = masked;
    // A single running index reaches the second region at index 5 % 4 = 1, where the restart uses
    // 0. So XORing the masked bytes this way cannot give plain back.
    mask_region(std::span(continued).subspan(32), key);  // one index across all regions
    EXPECT_NE(continued, plain);
}

TEST(ScriptBody, RegionsPastTheEndAreRefused) {
    std::vector<std::uint8_t> file(40, 0);
    // Only region 1 has a size. It reaches past the end, so the whole file is refused and compares
    // equal to its earlier copy.
    pack::put_u32(&file[12], 9);  // 32 + 9 > 40
    const std::vector<std::uint8_t> before = file;
    EXPECT_EQ(unmask_script_body(file, script_key()), -1);
    EXPECT_EQ(file, before);
}

// key[0] is the top byte of the hash of the key text, and key[3] is its bottom byte.
TEST(ScriptKey, IsTheCrcOfTheKeyTextMostSignificantByteFirst) {
    const std::uint32_t crc = pack::name_hash("nrvkey");
    const ScriptKey key = script_key();
    EXPECT_EQ(key[0], crc >> 24);
    EXPECT_EQ(key[3], crc & 0xFF);
}

TEST(CompiledBuffers, WhichStayLoaded) {
    struct Case {
        std::string_view name;
        bool stays;
    };
    // Besides the three named buffers that stay loaded, the fourth name, given as a literal path,
    // stays too. The other four are released.
    const Case cases[] = {
        {compiled_names::commands, true},     {compiled_names::error_texts, true},
        {compiled_names::variables, true},    {"nvbin\\nvt00042.vbn", true},
        {compiled_names::variable_count, false}, {compiled_names::script_list, false},
        {compiled_names::labels, false},      {compiled_names::configuration, false},
    };
    for (const Case& c : cases) EXPECT_EQ(compiled_buffer_stays(c.name), c.stays) << c.name;
}

}  // namespace
}  // namespace nv
