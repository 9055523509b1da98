// nvdump --decode run as a program: the engine's probe and decoders, written back as PNG.
#ifdef NERIVO_NVPACK

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "host/headless/png_writer.h"
#include "support/picture_files.h"
#include "support/run_program.h"
#include "support/test_engine.h"
#include "tests/audio/wav_image.h"

namespace nv {
namespace {

TEST(NvdumpDecode, WritesWhatTheEngineDecodesAndRefusesDamage) {
    const std::string folder = test::make_temp_folder("decode");
    // The nvdump program is looked for in the same folder as NERIVO_NVPACK.
    const std::string nvdump = (std::filesystem::path(NERIVO_NVPACK).parent_path() / "nvdump").string();
    // A 2 x 1 picture: one opaque red pixel, one fully transparent pixel.
    const std::uint8_t bgra[] = {0, 0, 255, 255, 9, 9, 9, 0};
    // Pixels go in as blue, green, red, alpha bytes, so the first pixel is opaque red.
    ASSERT_TRUE(host::write_png(folder + "pic.png", bgra, 2, 1, 8));
    // Running inside the folder lets "pic", given with no extension, be found as pic.png.
    const auto r = test::run_program("cd " + test::quoted(folder) + " && " + test::quoted(nvdump) +
                                     " --decode pic out.png");
    ASSERT_EQ(r.status, 0) << r.output;
    std::vector<std::uint8_t> out;
    int w = 0, h = 0;
    ASSERT_TRUE(host::read_png(folder + "out.png", out, w, h));
    ASSERT_EQ(w, 2);
    // out holds the same byte order, so the red pixel comes back unchanged.
    EXPECT_EQ((std::vector<std::uint8_t>(out.begin(), out.begin() + 4)), (std::vector<std::uint8_t>{0, 0, 255, 255}));
    // Transparent pixels are cleaned up to 0x00808080 when the image is loaded.
    EXPECT_EQ((std::vector<std::uint8_t>(out.begin() + 4, out.end())), (std::vector<std::uint8_t>{0x80, 0x80, 0x80, 0}));

    // bad.png holds only the text "garbage", so it is not a PNG.
    test::run_program("printf garbage > " + test::quoted(folder + "bad.png"));
    const auto bad = test::run_program("cd " + test::quoted(folder) + " && " + test::quoted(nvdump) +
                                       " --decode bad.png out2.png");
    EXPECT_EQ(bad.status, 1);
    // find matches a substring, so any error number beginning with 1002 passes.
    EXPECT_NE(bad.output.find("error 1002"), std::string::npos) << bad.output;
}

std::vector<char> file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as bytes; a missing file gives an empty vector.
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    // Creates missing parent folders first, such as "音声" for the WAV written below.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
}

// The same path the first test builds inline.
std::string nvdump_program() { return (std::filesystem::path(NERIVO_NVPACK).parent_path() / "nvdump").string(); }

// Paths as a user types them: absolute or relative, with "..", spaces and Japanese names, with
// or without the extension. Pictures and sounds are found by the same rules.
TEST(NvdumpDecode, TakesHostPathsAsTyped) {
    const std::string folder = test::make_temp_folder("decode-paths");
    const std::uint8_t bgra[] = {10, 20, 30, 255};
    ASSERT_TRUE(host::write_png(folder + "pic.png", bgra, 1, 1, 4));
    std::filesystem::create_directories(folder + "sub dir");
    std::filesystem::create_directories(folder + "画像");
    std::filesystem::copy_file(folder + "pic.png", folder + "sub dir/my pic.png");
    std::filesystem::copy_file(folder + "pic.png", folder + "画像/立ち絵 Ａ.png");
    const std::vector<std::uint8_t> samples = test::ramp16(2205);  // 100 ms, a whole number of milliseconds
    write_file(folder + "音声/声 1.wav", test::pcm_wav(1, 22050, 16, samples));

    struct Case {
        const char* from;  // folder the program runs in, under the test folder
        std::string path;
        const char* out;
    };
    const Case cases[] = {
        {"", folder + "pic.png", "out.png"},
        {"", folder + "pic", "out.png"},
        {"", folder + "sub dir/my pic.png", "out.png"},
        {"", "sub dir/my pic", "out.png"},
        {"sub dir", "../pic", "out.png"},
        {"sub dir", "./my pic.png", "out.png"},
        {"", folder + "画像/立ち絵 Ａ.png", "out.png"},
        {"画像", "立ち絵 Ａ", "out.png"},
        {"", folder + "音声/声 1.wav", "out.wav"},
        {"", folder + "音声/声 1", "out.wav"},
        {"音声", "声 1.wav", "out.wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // An empty from runs the program in the test folder itself.
        const std::string run_in = folder + c.from;
        const std::string out = folder + c.out;
        // Removing the output first keeps a file left by an earlier case from passing this one.
        std::filesystem::remove(out);
        const auto r = test::run_program("cd " + test::quoted(run_in) + " && " + test::quoted(nvdump_program()) +
                                         " --decode " + test::quoted(c.path) + " " + test::quoted(out));
        ASSERT_EQ(r.status, 0) << r.output;
        // Picture cases compare decoded pixels, sound cases the WAV's sample bytes.
        if (std::string(c.out) == "out.png") {
            std::vector<std::uint8_t> pixels;
            int w = 0, h = 0;
            ASSERT_TRUE(host::read_png(out, pixels, w, h));
            EXPECT_EQ(pixels, (std::vector<std::uint8_t>{10, 20, 30, 255}));
        } else {
            const std::vector<char> wav = file_bytes(out);
            // The WAV written is a 44-byte header followed by exactly the source's sample bytes.
            ASSERT_EQ(wav.size(), 44 + samples.size());
            EXPECT_TRUE(std::equal(samples.begin(), samples.end(), wav.begin() + 44,
                                   [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); }));
        }
    }
    // Run without cd, so the absolute path is used as typed and the message must name it the same
    // way.
    const auto missing = test::run_program(test::quoted(nvdump_program()) + " --decode " +
                                           test::quoted(folder + "画像/none") + " " + test::quoted(folder + "x.png"));
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.output.find("no image found for " + folder + "画像/none"), std::string::npos) << missing.output;
}

// A refusal lists every error the decode reported, in order, each with its text.
TEST(NvdumpDecode, RefusalsPrintTheWholeErrorChainWithTexts) {
    const std::string folder = test::make_temp_folder("decode-errors");
    // 8193 pixels wide is one over the 8192 named in the expected text, which makes the JPEG
    // decode fail with two errors in a chain.
    write_file(folder + "wide.jpg", test::encode_jpeg_picture(8193, 1, 1, std::vector<std::uint8_t>(8193, 9)));
    // Four bytes that do not start as a BMP file does.
    write_file(folder + "bad.bmp", {'X', 'Y', 0, 0});
    struct Case {
        const char* file;
        std::vector<std::string> lines;  // in order
    };
    const Case cases[] = {
        {"wide.jpg",
         {"wide.jpg: error 100091: [wide.jpg] 画像のサイズが大きすぎます。(最大 8192)",
          "wide.jpg: error 100210: [wide.jpg] JPEGファイルを展開できませんでした。"}},
        {"bad.bmp", {"bad.bmp: error 100070: [bad.bmp]は BMPファイルではありません。"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto r = test::run_program("cd " + test::quoted(folder) + " && " + test::quoted(nvdump_program()) +
                                         " --decode " + c.file + " out.png");
        EXPECT_EQ(r.status, 1);
        // at moves past each match, so the lines must appear in the listed order, with anything
        // allowed between them.
        std::size_t at = 0;
        for (const std::string& line : c.lines) {
            const std::size_t found = r.output.find(line, at);
            ASSERT_NE(found, std::string::npos) << "missing in order: " << line << "\n" << r.output;
            at = found + line.size();
        }
        EXPECT_EQ(r.output.find("エラー文字列の指定ミス"), std::string::npos) << r.output;
    }
}

// A sound's whole pass as the decoders make it: the WAV's own samples, and for Ogg Vorbis what
// the reference decoder makes.
TEST(NvdumpDecode, SoundsBecomeOnePassOfPcm) {
    // command -v fails when a tool is missing, which skips the test instead of failing it.
    if (test::run_program("command -v sox && command -v oggenc && command -v oggdec").status != 0) {
        GTEST_SKIP() << "sox or vorbis-tools is not installed";
    }
    const std::string folder = test::make_temp_folder("decode-sound");
    const std::string nvdump = nvdump_program();
    // Makes a 1.3 s mono 22050 Hz voice WAV and a 1.7 s stereo 44100 Hz tone encoded as music.ogg,
    // then the reference bytes: oggdec's raw decode of music.ogg and sox's raw samples of
    // voice.wav.
    const auto made = test::run_program(
        "cd " + test::quoted(folder) +
        " && sox -n -r 22050 -c 1 -b 16 voice.wav synth 1.3 sine 300 vol 0.4"
        " && sox -n -r 44100 -c 2 -b 16 m.wav synth 1.7 sine 440 vol 0.4 && oggenc -Q -o music.ogg m.wav"
        " && oggdec -Q -R -o music.raw music.ogg && sox voice.wav -t raw voice.raw");
    ASSERT_EQ(made.status, 0) << made.output;
    for (const char* name : {"voice", "music"}) {
        SCOPED_TRACE(name);
        // Names are given without extension, so nvdump must find voice.wav and music.ogg itself.
        const auto r = test::run_program("cd " + test::quoted(folder) + " && " + test::quoted(nvdump) +
                                         " --decode " + name + " " + name + "-out.wav");
        ASSERT_EQ(r.status, 0) << r.output;
        const std::vector<char> out = file_bytes(folder + name + "-out.wav");
        const std::vector<char> expected = file_bytes(folder + name + ".raw");
        // The output is a 44-byte header plus exactly the reference bytes, so both length and
        // samples must match.
        ASSERT_EQ(out.size(), 44 + expected.size());
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin() + 44));
    }
}

}  // namespace
}  // namespace nv

#endif
