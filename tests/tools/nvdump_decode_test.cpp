// nvdump --decode run as a program: the engine's probe and decoders, written back as PNG.
#ifdef NERIVO_NVPACK

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "host/headless/png_writer.h"
#include "support/run_program.h"
#include "support/test_engine.h"

namespace nv {
namespace {

TEST(NvdumpDecode, WritesWhatTheEngineDecodesAndRefusesDamage) {
    const std::string folder = test::make_temp_folder("decode");
    const std::string nvdump = (std::filesystem::path(NERIVO_NVPACK).parent_path() / "nvdump").string();
    // A 2 x 1 picture: one opaque red pixel, one fully transparent pixel.
    const std::uint8_t bgra[] = {0, 0, 255, 255, 9, 9, 9, 0};
    ASSERT_TRUE(host::write_png(folder + "pic.png", bgra, 2, 1, 8));
    const auto r = test::run_program("cd " + test::quoted(folder) + " && " + test::quoted(nvdump) +
                                     " --decode pic out.png");
    ASSERT_EQ(r.status, 0) << r.output;
    std::vector<std::uint8_t> out;
    int w = 0, h = 0;
    ASSERT_TRUE(host::read_png(folder + "out.png", out, w, h));
    ASSERT_EQ(w, 2);
    EXPECT_EQ((std::vector<std::uint8_t>(out.begin(), out.begin() + 4)), (std::vector<std::uint8_t>{0, 0, 255, 255}));
    // Transparent pixels are cleaned up to 0x00808080 when the image is loaded.
    EXPECT_EQ((std::vector<std::uint8_t>(out.begin() + 4, out.end())), (std::vector<std::uint8_t>{0x80, 0x80, 0x80, 0}));

    test::run_program("printf garbage > " + test::quoted(folder + "bad.png"));
    const auto bad = test::run_program("cd " + test::quoted(folder) + " && " + test::quoted(nvdump) +
                                       " --decode bad.png out2.png");
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.output.find("error 1002"), std::string::npos) << bad.output;
}

}  // namespace
}  // namespace nv

#endif
