// The user configuration nvcfg.dat and the compiled configuration nvbin\nvcfg.vbn.
#include <gtest/gtest.h>

#include "engine/subsystems.h"
#include "storage/pack_format.h"
#include "support/game_folder.h"

namespace nv {
namespace {

// Each 32-bit value goes at byte 4 * index of a 128-byte buffer, which is then resized: a smaller
// size cuts off later values, and a larger one pads with zeros.
std::vector<std::uint8_t> user_file(std::initializer_list<std::pair<int, std::uint32_t>> values,
                                    std::size_t size = 128) {
    std::vector<std::uint8_t> bytes(128, 0);
    for (const auto& [index, value] : values) pack::put_u32(&bytes[4 * static_cast<std::size_t>(index)], value);
    bytes.resize(size);
    return bytes;
}

TEST(UserConfiguration, WithoutTheFileDrawingIsSoftware) {
    // The game folder has no nvcfg.dat, so these are the defaults.
    test::GameFolder game;
    read_user_configuration(game.engine());
    const UserConfig& c = game.engine().user_config;
    EXPECT_FALSE(c.file_read);
    EXPECT_EQ(c.renderer, Renderer::software);
    EXPECT_EQ(c.quality_level, 0);
    EXPECT_TRUE(c.smooth_scaling);
    EXPECT_EQ(c.texture_format, 0);
    EXPECT_EQ(c.max_workers, 2);
}

TEST(UserConfiguration, DrawingMethods) {
    struct Case {
        std::uint32_t method;
        Renderer renderer;
        int quality;
        bool smooth;
    };
    // Method 0 gives GPU at quality 3, 1 gives GPU at 2, 2 gives software at 1, and 3 gives
    // software at 0 without smooth scaling; 4 keeps the defaults a missing file gives.
    const Case cases[] = {
        {0, Renderer::gpu, 3, true},
        {1, Renderer::gpu, 2, true},
        {2, Renderer::software, 1, true},
        {3, Renderer::software, 0, false},
        {4, Renderer::software, 0, true},  // outside the list: unchanged
    };
    for (const Case& c : cases) {
        test::GameFolder game;
        game.write_file("nvcfg.dat", user_file({{8, c.method}}));
        read_user_configuration(game.engine());
        const UserConfig& u = game.engine().user_config;
        EXPECT_EQ(u.renderer, c.renderer) << c.method;
        EXPECT_EQ(u.quality_level, c.quality) << c.method;
        EXPECT_EQ(u.smooth_scaling, c.smooth) << c.method;
        // 21 for every method, 4 included, while a missing file gives 0, so the value follows from
        // reading the file rather than from the method.
        EXPECT_EQ(u.texture_format, 21);
    }
}

TEST(UserConfiguration, IndexesAndValuesOutsideTheLists) {
    test::GameFolder game;
    // Index 8 is not set here, so this file also reads drawing method 0.
    game.write_file("nvcfg.dat", user_file({{0, 0}, {2, 7}, {3, 0}, {4, 0}, {5, 1}, {6, 1}, {7, 3}, {9, 1}, {10, 1}}));
    read_user_configuration(game.engine());
    const UserConfig& u = game.engine().user_config;
    EXPECT_EQ(u.movie_method, 0);
    EXPECT_TRUE(u.allow_mmx);  // 7 is not a listed value
    EXPECT_FALSE(u.allow_sse);
    EXPECT_EQ(u.max_workers, 1);
    EXPECT_TRUE(u.fullscreen_keeps_desktop_mode);
    EXPECT_EQ(u.fullscreen_scaling, 0);
    EXPECT_TRUE(u.report_caption_double_click);
    EXPECT_EQ(u.script_option, 1);
}

TEST(UserConfiguration, WholeMultiplePresentationIsIndex16) {
    // Only value 1 at index 16 turns whole-multiple scaling on; 0 and 2 both leave it off.
    const std::pair<std::uint32_t, bool> cases[] = {{0, false}, {1, true}, {2, false}};
    for (const auto& [value, whole_multiples] : cases) {
        test::GameFolder game;
        // The method is fixed at 1, so every case expects quality 2.
        game.write_file("nvcfg.dat", user_file({{8, 1}, {16, value}}));
        read_user_configuration(game.engine());
        EXPECT_EQ(game.engine().user_config.integer_scaling, whole_multiples) << value;
        EXPECT_EQ(game.engine().user_config.quality_level, 2) << "independent of the drawing method";
    }
}

TEST(UserConfiguration, ShortFileLeavesMissingValuesAtZero) {
    test::GameFolder game;
    // 20 bytes hold indexes 0 to 4; index 8 lies past the end and reads 0, method 0, so GPU at
    // quality 3 is expected even though 3 was written.
    game.write_file("nvcfg.dat", user_file({{8, 3}}, 20));  // index 8 is cut off: reads 0
    read_user_configuration(game.engine());
    EXPECT_EQ(game.engine().user_config.renderer, Renderer::gpu);
    EXPECT_EQ(game.engine().user_config.quality_level, 3);
    EXPECT_EQ(game.engine().user_config.fullscreen_scaling, 1);
}

std::vector<std::uint8_t> compiled_config(std::uint32_t width, std::uint32_t height, std::string title,
                                          std::uint32_t background = 0) {
    // 66 bytes of header: 466 at byte 4, width at 16, height at 20, the value 1 at 24, 44 and 52,
    // twelve search-order bytes at 28 (eight for images, four for sounds), background at 40, and
    // the title length at 64.
    std::vector<std::uint8_t> bytes(66, 0);
    pack::put_u32(&bytes[4], 466);
    pack::put_u32(&bytes[16], width);
    pack::put_u32(&bytes[20], height);
    pack::put_u32(&bytes[24], 1);
    const std::uint8_t orders[12] = {3, 1, 2, 4, 9, 9, 9, 9, 2, 1, 7, 7};
    std::copy(std::begin(orders), std::end(orders), &bytes[28]);
    pack::put_u32(&bytes[40], background);
    pack::put_u32(&bytes[44], 1);
    pack::put_u32(&bytes[52], 1);
    // The title length is 16 bits, low byte first, and the title bytes follow the header.
    bytes[64] = static_cast<std::uint8_t>(title.size());
    bytes[65] = static_cast<std::uint8_t>(title.size() >> 8);
    bytes.insert(bytes.end(), title.begin(), title.end());
    return bytes;
}

TEST(CompiledConfiguration, ScreenSizeTitleAndErrors) {
    struct Case {
        std::uint32_t width, height;
        std::size_t title_length;
        std::uint32_t background;
        std::uint32_t error;  // 0: accepted
    };
    // Accepted widths are 128 to 8192 and heights 16 to 8192; 127, 15, 8193 and a lone zero report
    // 901020. A 129-byte title reports 901000, and background 2 reports 901020 while 0 and 1 pass.
    const Case cases[] = {
        {800, 600, 5, 0, 0},      {128, 16, 5, 0, 0},       {8192, 8192, 128, 1, 0},
        {127, 600, 5, 0, 901020}, {800, 15, 5, 0, 901020},  {8193, 600, 5, 0, 901020},
        {0, 600, 5, 0, 901020},   {800, 600, 129, 0, 901000}, {800, 600, 5, 2, 901020},
    };
    for (const Case& c : cases) {
        test::GameFolder game;
        game.write_file("nvbin/nvcfg.vbn", compiled_config(c.width, c.height, std::string(c.title_length, 'T'), c.background));
        // 0 on success and -1 on error; the error number is checked through the folder's report
        // record.
        const int result = read_compiled_configuration(game.engine());
        if (c.error == 0) {
            EXPECT_EQ(result, 0) << c.width << "x" << c.height;
            EXPECT_EQ(game.engine().windows[0].screen_width, static_cast<int>(c.width));
            EXPECT_EQ(game.engine().config.title.size(), c.title_length);
        } else {
            EXPECT_EQ(result, -1) << c.width << "x" << c.height;
            EXPECT_TRUE(game.reported(c.error)) << c.width << "x" << c.height << " " << c.title_length;
        }
    }
}

TEST(CompiledConfiguration, FieldsAreCopied) {
    test::GameFolder game;
    game.write_file("nvbin/nvcfg.vbn", compiled_config(800, 600, ""));
    ASSERT_EQ(read_compiled_configuration(game.engine()), 0);
    const CompiledConfig& c = game.engine().config;
    // An empty title becomes a single space in both the configuration and the first window.
    EXPECT_EQ(c.title, " ");
    EXPECT_EQ(game.engine().windows[0].title, " ");
    EXPECT_EQ(c.image_search_order, (std::array<std::uint8_t, 8>{3, 1, 2, 4, 9, 9, 9, 9}));
    EXPECT_EQ(c.sound_search_order, (std::array<std::uint8_t, 4>{2, 1, 7, 7}));
    EXPECT_TRUE(c.debug_mode);
    EXPECT_FALSE(c.sound_enabled);
    EXPECT_TRUE(c.resizable);
    EXPECT_FALSE(c.framed);
    EXPECT_TRUE(c.show_on_first_frame);
}

TEST(CompiledConfiguration, ZeroSizeMeansDesktopAndTextureLimitsFollowTheSize) {
    struct Case {
        std::uint32_t width, height;
        int screen_width, screen_height, texture_width, texture_height;
    };
    // A 0x0 size takes the 1600x900 desktop; the expected limits are the smallest power of two not
    // below each size, capped at 4096: 900 gives 1024, 1600 gives 2048, 5000 gives 4096 and 256
    // stays 256.
    const Case cases[] = {
        {0, 0, 1600, 900, 2048, 1024},
        {800, 600, 800, 600, 1024, 1024},
        {5000, 256, 5000, 256, 4096, 256},
    };
    for (const Case& c : cases) {
        test::GameFolder game;
        // The desktop size is set before reading, since a zero size is resolved from it.
        game.engine().process.desktop_width = 1600;
        game.engine().process.desktop_height = 900;
        game.write_file("nvbin/nvcfg.vbn", compiled_config(c.width, c.height, "t"));
        ASSERT_EQ(read_compiled_configuration(game.engine()), 0);
        const Engine& e = game.engine();
        EXPECT_EQ(e.windows[0].screen_width, c.screen_width);
        EXPECT_EQ(e.windows[0].screen_height, c.screen_height);
        EXPECT_EQ(e.config.texture_width_limit, c.texture_width) << c.width;
        EXPECT_EQ(e.config.texture_height_limit, c.texture_height) << c.height;
    }
}

TEST(CompiledConfiguration, MissingFileReports104060) {
    test::GameFolder game;
    // A missing nvcfg.vbn returns -1 and reports 104060.
    EXPECT_EQ(read_compiled_configuration(game.engine()), -1);
    EXPECT_TRUE(game.reported(104060));
}

}  // namespace
}  // namespace nv
