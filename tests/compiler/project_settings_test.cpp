// The project settings file and the compiled configuration written from it.
#include <gtest/gtest.h>

#include "script/formats/config_file.h"
#include "tools/nvcom/project.h"

namespace nv {
namespace {

// Parses a settings text that sets every key, writes the compiled configuration, and checks each
// value at a fixed byte offset.
TEST(ProjectSettings, CompiledConfigurationLayout) {
    const nvcom::ProjectSettings s = nvcom::parse_settings(
        "title = \"Demo\"\nscreen = 800, 600\nshow_first_frame = 0\nimage_order = jpg, png\n"
        "sound_order = wav\nbackground_scripts = 1\ndebug = 1\nsound = 0\nresizable = 1\nframe = 0\n"
        "error 104060 = \"ignored\"\nerror 101000 = \"範囲外\"\n",
        "project.cfg");
    const std::vector<std::uint8_t> file = write_config_file(s.config);
    // Reads four bytes as a little-endian number. The cast on the top byte keeps the shift by 24
    // from running into the sign bit of int.
    const auto u32 = [&](std::size_t at) {
        return file[at] | (file[at + 1] << 8) | (file[at + 2] << 16) | (static_cast<std::uint32_t>(file[at + 3]) << 24);
    };
    EXPECT_EQ(u32(4), 466u);
    EXPECT_EQ(u32(16), 800u);
    EXPECT_EQ(u32(20), 600u);
    EXPECT_EQ(u32(24), 0u);
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin() + 28, file.begin() + 32), (std::vector<std::uint8_t>{3, 1, 0, 0}));
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin() + 36, file.begin() + 38), (std::vector<std::uint8_t>{2, 0}));
    EXPECT_EQ(u32(40), 1u);
    EXPECT_EQ(u32(44), 1u);
    EXPECT_EQ(u32(48), 0u);
    EXPECT_EQ(u32(52), 1u);
    EXPECT_EQ(u32(56), 0u);
    // A 16-bit little-endian title length, 4 for "Demo", followed by the title bytes running to
    // the end of the file.
    EXPECT_EQ(file[64] | (file[65] << 8), 4);
    EXPECT_EQ(std::string(file.begin() + 66, file.end()), "Demo");
    // The error text keeps its UTF-8 bytes as written in the settings.
    EXPECT_EQ(s.error_texts.at(101000), "範囲外");
}

// Every bad text must throw a CompileFailure that names the offending line and whose message
// contains the expected phrase.
TEST(ProjectSettings, BadSettingsArePointedAt) {
    struct Case {
        const char* text;
        int line;
        const char* message;
    };
    const Case cases[] = {
        {"screen = 127, 100\n", 1, "128..8192"},
        {"\ntitle = \"" "0123456789012345678901234567890123456789012345678901234567890123456789"
         "0123456789012345678901234567890123456789012345678901234567890\"\n", 2, "128 bytes"},
        {"sound = 2\n", 1, "0 or 1"},
        {"image_order = png, tga\n", 1, "unknown image format"},
        {"titel = \"x\"\n", 1, "did you mean `title`"},
    };
    for (const Case& c : cases) {
        try {
            nvcom::parse_settings(c.text, "project.cfg");
            // Reached only when the text was accepted; the failure is recorded and the loop goes
            // on.
            ADD_FAILURE() << c.text;
        } catch (const nvcom::CompileFailure& f) {
            EXPECT_EQ(f.error.line, c.line) << c.text;
            EXPECT_NE(f.error.message.find(c.message), std::string::npos) << f.error.message;
        }
    }
}

}  // namespace
}  // namespace nv
