// Refilling sound buffers from WAV data: ends of passes, loops, silence before a negative start.
#include <gtest/gtest.h>

#include <vector>

#include "audio/sound_decoder.h"
#include "audio/wav_file.h"
#include "audio/wav_image.h"

namespace nv {
namespace {

// Mono 16-bit at 1000 Hz: a half buffer is one second, 1000 frames, and frame n of the test
// data holds the value n + 1.
class WavDecoderTest : public ::testing::Test {
protected:
    // Every test in the fixture shares this mixer and the record r.
    host::Mixer mixer{44100};
    SoundRecord r;

    // Frees whatever open_sound allocated, even when a test fails partway through.
    ~WavDecoderTest() override { release_sound_buffers(r, mixer); }

    int open(std::vector<std::uint8_t> bytes) {
        r.format = SoundFormat::wav;
        r.file_data = std::move(bytes);
        r.holds_file_data = true;
        // The returned error code is 0 on success.
        return open_sound(r, mixer);
    }

    void open_ramp(int frames) { ASSERT_EQ(open(test::pcm_wav(1, 1000, 16, test::ramp16(frames))), 0); }

    // Fills the next half, alternating as the sound thread does, and returns its bytes.
    std::vector<std::uint8_t> next_half() {
        // Here a half is 1000 frames of 16-bit mono, that is 2000 bytes. Only the first locked
        // region is copied, which is enough because a half starting at 0 or h never wraps.
        EXPECT_EQ(fill_half(r, mixer), 0);
        const std::uint32_t h = half_buffer_bytes(r);
        host::BufferLock regions;
        EXPECT_TRUE(mixer.lock(r.buffer, static_cast<std::uint32_t>(r.write_offset), h, regions));
        std::vector<std::uint8_t> bytes(regions.first, regions.first + regions.first_bytes);
        mixer.unlock(r.buffer, regions);
        // Toggles between the two halves, as the sound thread does after each fill.
        r.write_offset = r.write_offset == 0 ? static_cast<std::int32_t>(h) : 0;
        return bytes;
    }

    // The 16-bit samples of the next `halves` halves.
    std::vector<int> next_samples(int halves) {
        std::vector<int> samples;
        for (int i = 0; i < halves; ++i) {
            const auto bytes = next_half();
            for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
                // Rebuilds each little-endian 16-bit sample.
                samples.push_back(static_cast<std::int16_t>(bytes[at] | bytes[at + 1] << 8));
            }
        }
        return samples;
    }
};

// Samples first..last, then `zeros` zeros.
std::vector<int> run(int first, int last) {
    std::vector<int> v;
    for (int i = first; i <= last; ++i) v.push_back(i);
    return v;
}

std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<int> zeros(int count) { return std::vector<int>(static_cast<std::size_t>(count), 0); }

// The buffer always holds 2 s of bytes_per_second: 16000 × 2 = 32000. total_length is the data's
// length in milliseconds, truncated, so 1000 bytes at 16000 bytes/s gives 62.
TEST_F(WavDecoderTest, BufferHoldsTwoSecondsOfTheFilesFormat) {
    const struct { int channels; int rate; int bits; std::size_t data; int block; int bytes_per_second;
                   std::uint32_t buffer; std::int64_t length; } cases[] = {
        {1, 22050, 8, 22050, 1, 22050, 44100, 1000},
        {2, 44100, 16, 264600, 4, 176400, 352800, 1500},
        {2, 8000, 8, 1000, 2, 16000, 32000, 62},
    };
    for (const auto& c : cases) {
        SoundRecord record;
        record.format = SoundFormat::wav;
        // 0x80 fills the data; only its size matters here.
        record.file_data = test::pcm_wav(c.channels, c.rate, c.bits, std::vector<std::uint8_t>(c.data, 0x80));
        ASSERT_EQ(open_sound(record, mixer), 0) << c.rate;
        EXPECT_EQ(record.wave_format.block_align, c.block);
        EXPECT_EQ(record.bytes_per_second, c.bytes_per_second);
        EXPECT_EQ(record.buffer_bytes, c.buffer);
        EXPECT_EQ(half_buffer_bytes(record), c.buffer / 2);
        EXPECT_EQ(record.total_length, c.length);
        EXPECT_EQ(record.end_position, c.length);
        release_sound_buffers(record, mixer);
    }
}

TEST_F(WavDecoderTest, FormatsTheDeviceCannotPlayAreRefusedBeforeAllocating) {
    const std::vector<std::uint8_t> data(64, 0);
    const struct { const char* what; std::vector<std::uint8_t> fmt; } cases[] = {
        {"three channels", test::fmt_chunk(1, 3, 44100, 16)},
        {"24 bits", test::fmt_chunk(1, 2, 44100, 24)},
        {"block align not the frame size", test::fmt_chunk(1, 2, 44100, 16, 8)},
        {"rate 0", test::fmt_chunk(1, 2, 0, 16)},
        {"rate beyond the device's range", test::fmt_chunk(1, 1, 0x7FFFFFFF, 8)},
    };
    for (const auto& c : cases) {
        SoundRecord record;
        record.format = SoundFormat::wav;
        record.file_data = test::riff_wave({{"fmt ", c.fmt}, {"data", data}});
        // Each format is refused without a work buffer being made, and the mixer ends with no
        // buffers.
        EXPECT_EQ(open_sound(record, mixer), wav_buffer_not_created) << c.what;
        EXPECT_FALSE(record.work_buffer) << c.what;
    }
    EXPECT_EQ(mixer.buffer_count(), 0u);
}

TEST_F(WavDecoderTest, OpeningTwiceIsAnError) {
    open_ramp(10);
    // A record that is already open cannot be opened again.
    EXPECT_EQ(open_sound(r, mixer), wav_carry_exists);
}

TEST_F(WavDecoderTest, PlayedOnceTheRestIsSilence) {
    open_ramp(1500);
    r.decoder_loop_count = 1;
    EXPECT_EQ(next_samples(1), run(1, 1000));
    EXPECT_EQ(r.carry_count, 1000) << "the request for the rest of the data went past the half";
    // The second half holds frames 1001..1500, then 500 zeros, because the single pass has run
    // out.
    EXPECT_EQ(next_samples(1), run(1001, 1500) + zeros(500));
    EXPECT_EQ(next_samples(1), zeros(1000)) << "after the end only silence";
}

TEST_F(WavDecoderTest, LoopsRestartAtTheLoopStartAndTellTheTracker) {
    open_ramp(1500);
    r.loop_start = 200;
    r.end_position = 1200;
    // The first pass plays up to 1200. The second pass restarts at position 200, which holds the
    // value 201, and fills the rest of the second half up to 1000.
    EXPECT_EQ(next_samples(2), run(1, 1200) + run(201, 1000));
    EXPECT_EQ(r.pending_loop_start, 200);
    EXPECT_EQ(r.pending_loop_end, 1200);
    EXPECT_EQ(r.produced_bytes, 2400) << "the loop start plus what was decoded since, carry included";
}

TEST_F(WavDecoderTest, LoopStartBeyondTheEndLoopsFromZero) {
    open_ramp(1500);
    r.loop_start = 2000;
    // A loop start of 2000 lies beyond the 1500 frames of data, so it is reset to 0 and the second
    // pass begins with the value 1.
    EXPECT_EQ(next_samples(2), run(1, 1500) + run(1, 500));
    EXPECT_EQ(r.loop_start, 0);
    EXPECT_EQ(r.pending_loop_start, 0) << "the tracker restarts where the decoder does";
    EXPECT_EQ(r.pending_loop_end, 1500);
}

TEST_F(WavDecoderTest, LoopCountPlaysThatManyPasses) {
    open_ramp(1500);
    r.end_position = 600;
    r.decoder_loop_count = 2;
    // Two passes of 600 frames fill 1200 of the 2000 frames; the remaining 800 are silence.
    EXPECT_EQ(next_samples(2), run(1, 600) + run(1, 600) + zeros(800));
}

TEST_F(WavDecoderTest, NegativeStartPlaysSilenceFirst) {
    open_ramp(1500);
    ASSERT_EQ(seek_to_start(r, -500), 0);
    // -500 frames × 2 bytes gives -1000 bytes.
    EXPECT_EQ(r.produced_bytes, -1000);
    EXPECT_EQ(next_samples(1), zeros(500) + run(1, 500));
    // -1000, plus 1000 bytes of silence, plus 3000 bytes of data (1500 frames), makes 3000.
    EXPECT_EQ(r.produced_bytes, 3000) << "the silence and all the data, carry included";
}

TEST_F(WavDecoderTest, StartPositionSkipsIntoTheData) {
    // Starting at 1500 or beyond clamps to the value 1491, the first of the last ten frames.
    const struct { int start; int first; } cases[] = {{250, 251}, {1500, 1491}, {9999, 1491}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        // Frees the previous case's buffers before the record is reset.
        release_sound_buffers(r, mixer);
        r = SoundRecord{};
        open_ramp(1500);
        r.decoder_loop_count = 1;
        ASSERT_EQ(seek_to_start(r, c.start), 0);
        EXPECT_EQ(next_samples(1)[0], c.first);
    }
}

TEST_F(WavDecoderTest, PassesWithoutDataEndInSilenceInsteadOfLoopingForever) {
    ASSERT_EQ(open(test::pcm_wav(1, 1000, 16, {})), 0);
    EXPECT_EQ(next_samples(1), zeros(1000));
    release_sound_buffers(r, mixer);
    r = SoundRecord{};
    open_ramp(100);
    // An end position of 0 makes every pass empty, the same as a file with no data.
    r.end_position = 0;
    EXPECT_EQ(next_samples(1), zeros(1000));
}

TEST_F(WavDecoderTest, EightBitSilenceIsTheMiddleValue) {
    ASSERT_EQ(open(test::pcm_wav(1, 1000, 8, std::vector<std::uint8_t>(300, 0xFF))), 0);
    r.decoder_loop_count = 1;
    // For 8-bit data, 100 frames of lead-in are 100 bytes of 0x80. A half is 1000 bytes here, so
    // the 300 bytes of data sit at 100..399.
    seek_to_start(r, -100);
    const auto half = next_half();
    const std::vector<std::uint8_t> expected = [] {
        std::vector<std::uint8_t> v(1000, 0x80);
        std::fill(v.begin() + 100, v.begin() + 400, 0xFF);
        return v;
    }();
    EXPECT_EQ(half, expected);
}

TEST_F(WavDecoderTest, SilentClipStandsInForTheFile) {
    r.format = SoundFormat::wav;
    // With no file data present, the silent clip is opened in the file's place. 352800 bytes is 2
    // s at 176400 bytes/s, and its 1872 data bytes give 10 ms.
    ASSERT_EQ(read_and_open_sound(r, mixer, true), 0);
    EXPECT_EQ(r.buffer_bytes, 352800u);
    EXPECT_EQ(r.total_length, 10);
    // Opening a second time fails because the record already holds file data.
    EXPECT_EQ(read_and_open_sound(r, mixer, true), sound_file_already_held);
}

}  // namespace
}  // namespace nv
