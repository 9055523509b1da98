// F12 in the demo writes what the window shows into the save folder.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "host/headless/png_writer.h"
#include "support/run_program.h"
#include "support/test_engine.h"

namespace nv {
namespace {

namespace fs = std::filesystem;
using test::quoted;

// Skips the opening movie, presses F12 at frames 100 and 250, captures those same frames, and
// compares each screenshot with its capture pixel by pixel.
TEST(Demo, F12WritesTheShownFrameIntoTheSaveFolder) {
    const std::string folder = test::make_temp_folder("demo-screenshot");
    fs::copy(std::string(NERIVO_SOURCE_DIR) + "/demo", folder + "demo", fs::copy_options::recursive);
    fs::remove_all(folder + "demo/nvbin");
    // With no save folder at the start, the only screenshots found there are the two this run
    // writes.
    fs::remove_all(folder + "demo/save");
    // The click at frame 20 skips the opening movie.
    std::ofstream(folder + "keys.input") << "at 20 click 640 600\nat 100 key f12\nat 130 click 640 600\nat 250 key f12\n";
    const auto r = test::run_program("timeout 120 " + quoted(NERIVO_EXE) + " --headless --frames 260 --capture 100,250 --out " +
                                     quoted(folder + "out") + " --input " + quoted(folder + "keys.input") + " " +
                                     quoted(folder + "demo"));
    ASSERT_EQ(r.status, 0) << r.output;
    const std::pair<const char*, const char*> shots[] = {{"screenshot1.png", "frame_00100.png"},
                                                         {"screenshot2.png", "frame_00250.png"}};
    for (const auto& [shot, frame] : shots) {
        std::vector<std::uint8_t> written, shown;
        int w = 0, h = 0, fw = 0, fh = 0;
        ASSERT_TRUE(host::read_png(folder + "demo/save/" + shot, written, w, h)) << shot;
        ASSERT_TRUE(host::read_png(folder + "out/" + frame, shown, fw, fh)) << frame;
        EXPECT_EQ(w, 1280);
        EXPECT_EQ(h, 720);
        // Compares the whole decoded pixel buffers, so a single differing pixel fails.
        EXPECT_TRUE(written == shown) << shot << " differs from the frame presented with it";
    }
    // Reached only when no ASSERT stopped the test earlier.
    fs::remove_all(folder);
}

}  // namespace
}  // namespace nv
