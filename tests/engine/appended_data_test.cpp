/*
 * Checks how read_appended_data finds a data block appended after a program image. A trailer from
 * make_appended_trailer gives an offset, and the bytes at that offset must begin with NVER
 * followed by two little-endian 32-bit values: the pack distance and a screen-saver flag. Each
 * case writes one file and compares the three fields read back.
 */
#include "engine/appended_data.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/test_engine.h"

namespace nv {
namespace {

// Every case overwrites the same file, named program, in the folder.
std::string write_file(const std::string& folder, const std::string& bytes) {
    const std::string path = folder + "program";
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Little-endian, lowest byte first: le32(12) gives the bytes 0C 00 00 00.
std::string le32(std::uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return s;
}

TEST(AppendedData, TrailerLocatesTheBlock) {
    const std::string folder = test::make_temp_folder("appended");
    const std::string image(100, 'x');
    struct Case {
        std::string name;
        std::string bytes;
        bool embedded;
        std::uint32_t distance;
        bool screensaver;
    };
    // The offset-4 case expects embedded false with distance 12, so the distance is filled in
    // before the block is rejected; the other failing cases expect every field at its default.
    const Case cases[] = {
        {"no trailer", image, false, 0, false},
        {"good block", image + "NVER" + le32(12) + le32(0) + "PACK" + make_appended_trailer(100), true, 12, false},
        {"screen saver", image + "NVER" + le32(12) + le32(1) + make_appended_trailer(100), true, 12, true},
        {"wrong magic", image + "NVEX" + le32(12) + le32(0) + make_appended_trailer(100), false, 0, false},
        {"offset past the end", image + make_appended_trailer(5000), false, 0, false},
        {"offset 4 is never valid", "abcdNVER" + le32(12) + le32(0) + make_appended_trailer(4), false, 12, false},
        {"short file", "NVTRAIL", false, 0, false},
    };
    for (const Case& c : cases) {
        const AppendedData d = read_appended_data(write_file(folder, c.bytes));
        EXPECT_EQ(d.embedded, c.embedded) << c.name;
        EXPECT_EQ(d.pack_distance, c.distance) << c.name;
        EXPECT_EQ(d.screensaver, c.screensaver) << c.name;
    }
    // A file that does not exist reads as not embedded.
    EXPECT_FALSE(read_appended_data(folder + "missing").embedded);
}

}  // namespace
}  // namespace nv
