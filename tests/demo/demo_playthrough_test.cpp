// The demo played through headless with its input file, as ./setup demo plays it without a
// display: it shows its opening movie until a click skips it, reaches its ending by itself,
// shows its pages and choice, plays its sounds, and saves into its slot and loads it back.
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "host/headless/png_writer.h"
#include "host/headless/wav_writer.h"
#include "support/run_program.h"
#include "support/test_engine.h"

namespace nv {
namespace {

namespace fs = std::filesystem;
using test::quoted;
using test::run_program;

std::string read_text(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The loudest sample of a 16-bit PCM WAV file between two times.
int peak(const std::string& wav, double from_s, double to_s) {
    std::ifstream in(wav, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 44) return -1;
    constexpr int rate = 44100, channels = 2;
    const auto at = [&](double s) {
        return std::min<std::size_t>(44 + static_cast<std::size_t>(s * rate) * channels * 2, bytes.size() & ~std::size_t{1});
    };
    int loudest = 0;
    for (std::size_t i = at(from_s); i + 1 < at(to_s); i += 2) {
        const auto v = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[i]) | static_cast<std::uint8_t>(bytes[i + 1]) << 8);
        loudest = std::max(loudest, std::abs(static_cast<int>(v)));
    }
    return loudest;
}

TEST(Demo, PlaysThroughToItsEndingHeadless) {
    const std::string folder = test::make_temp_folder("demo-copy");
    // The engine compiles the demo into its folder, so it runs from a copy.
    fs::copy(std::string(NERIVO_SOURCE_DIR) + "/demo", folder + "demo", fs::copy_options::recursive);
    fs::remove_all(folder + "demo/nvbin");
    const std::string out = folder + "out";
    const auto r = run_program("timeout 120 " + quoted(NERIVO_EXE) + " --headless --frames 2400 --capture 20,40,290,490 --out " +
                               quoted(out) + " --audio-out " + quoted(out + "/demo.wav") + " --dump " +
                               quoted(out + "/state.json") + " --input " + quoted(folder + "demo/playthrough.input") +
                               " " + quoted(folder + "demo"));
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string state = read_text(out + "/state.json");
    EXPECT_NE(state.find("\"fatal_error\": false"), std::string::npos) << state.substr(0, 400);
    EXPECT_EQ(state.find("\"frame_steps\": 2400"), std::string::npos) << "the demo ends by itself before the frame limit";
    // Saved on the second page, loaded in the first ending: the story began again and took the
    // other ending.
    EXPECT_TRUE(fs::exists(folder + "demo/save/slot01.sd"));
    EXPECT_EQ(test::dumped_integer(state, "chapter"), 3);

    // The opening movie zooms out from the moon, which fills the middle of the screen at frame
    // 20; the click at frame 30 skips it, and at frame 40 the title shows the evening sky there.
    std::vector<std::uint8_t> bgra;
    int w = 0, h = 0;
    const auto red_at_centre = [&](const std::string& png) {
        if (!host::read_png(png, bgra, w, h) || w != 1280 || h != 720) return -1;
        return static_cast<int>(bgra[(360 * 1280 + 640) * 4 + 2]);
    };
    const int movie_centre = red_at_centre(out + "/frame_00020.png");
    const int title_centre = red_at_centre(out + "/frame_00040.png");
    EXPECT_GT(title_centre, 0);
    EXPECT_GT(movie_centre, title_centre + 30) << "the moon of the opening movie";

    // At frame 490 the pointer rests on the first of the two buttons, which is lit.
    ASSERT_TRUE(host::read_png(out + "/frame_00490.png", bgra, w, h));
    ASSERT_EQ(w, 1280);
    const auto brightness = [&](int x, int y) {
        const std::uint8_t* p = &bgra[(static_cast<std::size_t>(y) * w + x) * 4];
        return p[0] + p[1] + p[2];
    };
    EXPECT_GT(brightness(820, 240), brightness(820, 340)) << "the button under the pointer is lit";

    // Just after the save, the slot panel at the top right shows its title over the sky.
    std::vector<std::uint8_t> saved;
    ASSERT_TRUE(host::read_png(out + "/frame_00290.png", saved, w, h));
    int lit = 0;
    for (int y = 70; y < 106; ++y) {
        for (int x = 680; x < 1000; ++x) {
            const std::uint8_t* p = &saved[(static_cast<std::size_t>(y) * w + x) * 4];
            lit += p[0] + p[1] + p[2] > 600;
        }
    }
    EXPECT_GT(lit, 500) << "the slot panel's title";

    // Music from the end of the opening (half a second), and the click at the choice (frame 500,
    // about 8.3 s).
    EXPECT_GT(peak(out + "/demo.wav", 1.0, 2.5), 1000);
    EXPECT_GT(peak(out + "/demo.wav", 8.2, 8.5), peak(out + "/demo.wav", 7.0, 7.2));
    // The click plays once: by the end it has stopped by itself.
    const std::size_t click = state.find("\"name\": \"se\"");
    ASSERT_NE(click, std::string::npos) << state;
    EXPECT_NE(state.find("\"state\": \"unloaded\"", click), std::string::npos) << state.substr(click, 300);
}

}  // namespace
}  // namespace nv
