// Refilling sound buffers from Ogg Vorbis, checked against the reference decoder's output. The
// files are made at test time with sox and oggenc; without those tools the tests are skipped.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "audio/sound_decoder.h"
#include "support/run_program.h"
#include "support/test_engine.h"

namespace nv {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads the whole file as raw bytes; binary mode keeps the stream from translating line endings
// inside the Ogg or sample data.
Bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The encoded files and the reference samples are made once and shared by every test, while each
// test gets its own mixer and sound record.
class OggDecoderTest : public ::testing::Test {
protected:
    // A stereo 44100 Hz tone of exactly 1.5 s, its Ogg Vorbis encoding, what oggdec decodes
    // it to (16-bit little-endian), and two encodings (two logical streams) chained.
    static void SetUpTestSuite() {
        // Without any of the three tools, the suite setup stops here and only sets the flag, so
        // SetUp skips each test instead of failing.
        if (test::run_program("command -v sox && command -v oggenc && command -v oggdec").status != 0) {
            missing_tools_ = true;
            return;
        }
        const std::string dir = test::make_temp_folder("ogg");
        const std::string wav = test::quoted(dir + "tone.wav");
        const std::string ogg = test::quoted(dir + "tone.ogg");
        const std::string raw = test::quoted(dir + "tone.raw");
        const std::string other = test::quoted(dir + "other.ogg");
        const std::string chained = test::quoted(dir + "chained.ogg");
        // sox makes the tone, oggenc encodes it, and oggdec -R writes headerless samples as the
        // reference. A second encoding with serial 4242 is a separate logical stream, and cat
        // joins the two into one chained file.
        const auto made = test::run_program(
            "sox -n -r 44100 -c 2 -b 16 " + wav + " synth 1.5 sine 440 sine 660 vol 0.5 && oggenc -Q -q 3 -o " +
            ogg + " " + wav + " && oggdec -Q -R -o " + raw + " " + ogg + " && oggenc -Q -s 4242 -o " + other + " " + wav +
            " && cat " + ogg + " " + other + " > " + chained);
        ASSERT_EQ(made.status, 0) << made.output;
        ogg_ = read_file(dir + "tone.ogg");
        reference_ = read_file(dir + "tone.raw");
        chained_ = read_file(dir + "chained.ogg");
    }

    void SetUp() override {
        if (missing_tools_) GTEST_SKIP() << "sox, oggenc or oggdec is not installed (apt-get install sox vorbis-tools)";
        // 1.5 s × 44100 samples × 2 channels × 2 bytes gives 264600; any other size means the
        // reference does not match the tone that was asked for.
        ASSERT_EQ(reference_.size(), 264600u) << "1.5 s of stereo 16-bit samples";
    }

    // Releases what open_sound made, so no buffer outlives its test in the mixer.
    void TearDown() override { release_sound_buffers(r, mixer); }

    // The record gets its own copy of the file bytes and is marked as holding them. The result is
    // open_sound's code, which is 0 when it opens.
    int open(const Bytes& file) {
        r.format = SoundFormat::ogg;
        r.file_data = file;
        r.holds_file_data = true;
        return open_sound(r, mixer);
    }

    // The next `halves` halves, alternating as the sound thread does.
    Bytes next_halves(int halves) {
        // Each step fills the half at write_offset, then locks exactly that half. A lock at 0 or h
        // of length h never passes the buffer's end, so the first region holds all of it.
        Bytes out;
        for (int i = 0; i < halves; ++i) {
            EXPECT_EQ(fill_half(r, mixer), 0);
            const std::uint32_t h = half_buffer_bytes(r);
            host::BufferLock regions;
            EXPECT_TRUE(mixer.lock(r.buffer, static_cast<std::uint32_t>(r.write_offset), h, regions));
            out.insert(out.end(), regions.first, regions.first + regions.first_bytes);
            mixer.unlock(r.buffer, regions);
            // Switching between offset 0 and h makes the next fill go to the other half.
            r.write_offset = r.write_offset == 0 ? static_cast<std::int32_t>(h) : 0;
        }
        return out;
    }

    // The stream runs at 176400 bytes a second, so reference(500) skips 88200 bytes and leaves the
    // last second.
    static Bytes reference(std::size_t from_ms) {
        return Bytes(reference_.begin() + static_cast<std::ptrdiff_t>(from_ms * 176400 / 1000), reference_.end());
    }

    host::Mixer mixer{44100};
    SoundRecord r;

    static inline bool missing_tools_ = false;
    static inline Bytes ogg_, reference_, chained_;
};

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes silence(std::size_t bytes) { return Bytes(bytes, 0); }

// The buffer is two seconds at 176400 bytes a second, and each half is one second, whatever the
// file's 1.5 s length.
TEST_F(OggDecoderTest, StereoFileGetsTwoSecondsOf16BitSamples) {
    ASSERT_EQ(open(ogg_), 0);
    EXPECT_EQ(r.buffer_bytes, 352800u);
    EXPECT_EQ(half_buffer_bytes(r), 176400u);
    EXPECT_EQ(r.wave_format.channels, 2);
    EXPECT_EQ(r.wave_format.bits, 16);
    EXPECT_EQ(r.bytes_per_second, 176400);
    EXPECT_EQ(r.total_length, 1500);
    EXPECT_EQ(r.end_position, 1500);
}

TEST_F(OggDecoderTest, DecodesTheSamplesTheReferenceDecoderDoes) {
    ASSERT_EQ(open(ogg_), 0);
    r.decoder_loop_count = 1;
    // Three halves are 529200 bytes. With one pass, 264600 of them are the tone and the remaining
    // 264600 are silence, split as 88200 + 176400.
    EXPECT_EQ(next_halves(3), reference(0) + silence(88200 + 176400)) << "after the end only silence";
}

TEST_F(OggDecoderTest, LoopsSeekToTheExactSample) {
    ASSERT_EQ(open(ogg_), 0);
    r.decoder_loop_count = 2;
    r.loop_start = 500;
    // The first pass gives 264600 bytes. The second, from 500 ms, gives 176400, and 88200 bytes of
    // silence complete the 529200.
    EXPECT_EQ(next_halves(3), reference(0) + reference(500) + silence(88200));
}

TEST_F(OggDecoderTest, LoopStartBeyondTheEndLoopsFromZero) {
    ASSERT_EQ(open(ogg_), 0);
    // With the loop start past the 1000 ms end point, each pass plays from 0 to 1000 ms, one half
    // each.
    r.loop_start = 2000;
    r.end_position = 1000;
    const Bytes first_second = Bytes(reference_.begin(), reference_.begin() + 176400);
    EXPECT_EQ(next_halves(2), first_second + first_second);
}

TEST_F(OggDecoderTest, StartPositionsBeforeTheFirstRefill) {
    // A start of 1000 ms leaves 88200 bytes of tone before silence. A start of −500 delays the
    // tone by 88200 bytes of silence, and 88200 + 264600 fills both halves.
    const struct { int start; Bytes expected; } cases[] = {
        {1000, reference(1000) + silence(352800 - 88200)},
        {-500, silence(88200) + reference(0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        // The record is reused by each case, so the buffers from the last open are released before
        // it is reset.
        release_sound_buffers(r, mixer);
        r = SoundRecord{};
        ASSERT_EQ(open(ogg_), 0);
        r.decoder_loop_count = 1;
        ASSERT_EQ(seek_to_start(r, c.start), 0);
        const Bytes out = next_halves(2);
        EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(c.expected.size())), c.expected);
    }
}

TEST_F(OggDecoderTest, FilesThatAreNotOneSeekableStreamAreRefused) {
    // A chained file holds two logical streams and is refused with its own code. The first 40
    // bytes alone are not recognised as Ogg Vorbis at all.
    EXPECT_EQ(open(chained_), ogg_chained);
    release_sound_buffers(r, mixer);
    r = SoundRecord{};
    EXPECT_EQ(open(Bytes(ogg_.begin(), ogg_.begin() + 40)), ogg_not_recognised);
}

}  // namespace
}  // namespace nv
