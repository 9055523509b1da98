// nvdump --decode run as a program: the engine's probe and decoders, written back as PNG.
#ifdef NERIVO_NVPACK

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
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

std::vector<char> file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A sound's whole pass as the decoders make it: the WAV's own samples, and for Ogg Vorbis what
// the reference decoder makes.
TEST(NvdumpDecode, SoundsBecomeOnePassOfPcm) {
    if (test::run_program("command -v sox && command -v oggenc && command -v oggdec").status != 0) {
        GTEST_SKIP() << "sox or vorbis-tools is not installed";
    }
    const std::string folder = test::make_temp_folder("decode-sound");
    const std::string nvdump = (std::filesystem::path(NERIVO_NVPACK).parent_path() / "nvdump").string();
    const auto made = test::run_program(
        "cd " + test::quoted(folder) +
        " && sox -n -r 22050 -c 1 -b 16 voice.wav synth 1.3 sine 300 vol 0.4"
        " && sox -n -r 44100 -c 2 -b 16 m.wav synth 1.7 sine 440 vol 0.4 && oggenc -Q -o music.ogg m.wav"
        " && oggdec -Q -R -o music.raw music.ogg && sox voice.wav -t raw voice.raw");
    ASSERT_EQ(made.status, 0) << made.output;
    for (const char* name : {"voice", "music"}) {
        SCOPED_TRACE(name);
        const auto r = test::run_program("cd " + test::quoted(folder) + " && " + test::quoted(nvdump) +
                                         " --decode " + name + " " + name + "-out.wav");
        ASSERT_EQ(r.status, 0) << r.output;
        const std::vector<char> out = file_bytes(folder + name + "-out.wav");
        const std::vector<char> expected = file_bytes(folder + name + ".raw");
        ASSERT_EQ(out.size(), 44 + expected.size());
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin() + 44));
    }
}

}  // namespace
}  // namespace nv

#endif
