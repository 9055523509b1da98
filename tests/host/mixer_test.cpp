/*
 * Checks a mixer that runs at a 1000 Hz device rate. The fixture creates 16-bit buffers, fills
 * them with write, mixes into an interleaved stereo 16-bit output, and reads cursors back with
 * position. Tests go through play, loop, stop and release. They check volume, pan, frequency,
 * clipping and 8-bit samples, and locking a range that wraps. They also check the formats the
 * mixer refuses, and buffer calls made while another thread keeps mixing.
 */
#include "host/mixer/mixer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace nv::host {
namespace {

// A mixer at 1000 Hz keeps frame counts readable.
class MixerTest : public ::testing::Test {
protected:
    // A buffer at this rate moves one frame per mixed frame, so the frame and cursor counts below
    // match the output indices directly.
    Mixer mixer{1000};

    // A mono 16-bit buffer at `rate` holding `values`.
    BufferId mono(const std::vector<std::int16_t>& values, int rate = 1000) {
        // Two bytes per 16-bit mono sample, so ramp(100) gives a 200-byte buffer.
        const auto bytes = static_cast<std::uint32_t>(values.size() * 2);
        const BufferId id = mixer.create_buffer({1, rate, 16}, bytes);
        EXPECT_NE(id, 0u);
        EXPECT_TRUE(mixer.write(id, 0, values.data(), bytes));
        return id;
    }

    // A stereo frame holds two samples, so 8 frames give 16 samples and 32 bytes.
    BufferId constant_stereo(std::int16_t value, std::size_t frames) {
        return mono_like_stereo(std::vector<std::int16_t>(frames * 2, value));
    }

    BufferId mono_like_stereo(const std::vector<std::int16_t>& samples) {
        const auto bytes = static_cast<std::uint32_t>(samples.size() * 2);
        const BufferId id = mixer.create_buffer({2, 1000, 16}, bytes);
        EXPECT_TRUE(mixer.write(id, 0, samples.data(), bytes));
        return id;
    }

    // The output is prefilled with 12345, so an expected 0 shows that mix overwrote the frame
    // rather than leaving it.
    std::vector<std::int16_t> mix(std::size_t frames) {
        std::vector<std::int16_t> out(frames * 2, 12345);
        mixer.mix(out.data(), frames);
        return out;
    }

    // The cursor is in bytes: 30 mono 16-bit frames read back as 60.
    std::uint32_t play_cursor(BufferId id) {
        std::uint32_t play = 0, write = 0;
        EXPECT_TRUE(mixer.position(id, play, write));
        return play;
    }
};

// The ramp starts at step, not 0, so a 0 in the output can only mean nothing was mixed there.
std::vector<std::int16_t> ramp(int count, int step = 1) {
    std::vector<std::int16_t> values;
    for (int i = 0; i < count; ++i) values.push_back(static_cast<std::int16_t>((i + 1) * step));
    return values;
}

TEST_F(MixerTest, LoopingBufferWrapsAndCursorsFollowTheMix) {
    const BufferId id = mono(ramp(100));
    EXPECT_EQ(mix(5), std::vector<std::int16_t>(10, 0)) << "a stopped buffer is not heard";
    ASSERT_TRUE(mixer.play(id, true));
    auto out = mix(30);
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(out[2 * i], i + 1);
        EXPECT_EQ(out[2 * i + 1], i + 1) << "mono goes to both sides";
    }
    // After 30 frames the play cursor is at byte 60, and the write cursor is one frame (2 bytes)
    // ahead at 62.
    std::uint32_t play = 0, write = 0;
    ASSERT_TRUE(mixer.position(id, play, write));
    EXPECT_EQ(play, 60u);
    EXPECT_EQ(write, 62u);

    // These 80 frames cover buffer frames 30 to 109. Output index 69 is frame 99 (value 100),
    // index 70 wraps to frame 0 (value 1), and 110 mod 100 leaves the cursor at 10 frames, i.e. 20
    // bytes.
    out = mix(80);
    EXPECT_EQ(out[2 * 69], 100);
    EXPECT_EQ(out[2 * 70], 1) << "after the last frame the ring starts again";
    EXPECT_EQ(play_cursor(id), 20u);
    EXPECT_TRUE(mixer.is_playing(id));
}

TEST_F(MixerTest, BufferPlayedOnceStopsAtItsEnd) {
    const BufferId id = mono(ramp(10));
    mixer.play(id, false);
    const auto out = mix(15);
    // The tenth frame is the last heard; after it the buffer stops and its cursor returns to 0.
    EXPECT_EQ(out[2 * 9], 10);
    EXPECT_EQ(out[2 * 10], 0);
    EXPECT_FALSE(mixer.is_playing(id));
    EXPECT_EQ(play_cursor(id), 0u);
}

TEST_F(MixerTest, StopKeepsTheCursorAndPlayResumesThere) {
    const BufferId id = mono(ramp(10));
    mixer.play(id, true);
    // Four frames move the cursor to byte 8; the three mixed while stopped leave it there, so
    // resuming plays the fifth value.
    mix(4);
    mixer.stop(id);
    mix(3);
    EXPECT_EQ(play_cursor(id), 8u);
    mixer.play(id, true);
    EXPECT_EQ(mix(1)[0], 5);
}

TEST_F(MixerTest, VolumeAndPanAttenuateEachSide) {
    // Volume and pan are in hundredths of a dB. With -600 the gain is 10^(-6/20) ≈ 0.501, and
    // 0.501 × 16000 ≈ 8019. With 1204 the gain is about 0.25, giving about 4001.
    const struct { int volume; int pan; int left; int right; } cases[] = {
        {0, 0, 16000, 16000},
        {-600, 0, 8019, 8019},        // -6 dB: 0.501
        {0, 1204, 4001, 16000},       // pan right turns the left side down by 12.04 dB
        {0, -1204, 16000, 4001},
        {-600, 1204, 2005, 8019},
        {0, 10000, 0, 16000},
        {-10000, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const BufferId id = constant_stereo(16000, 8);
        ASSERT_TRUE(mixer.set_volume(id, c.volume));
        ASSERT_TRUE(mixer.set_pan(id, c.pan));
        mixer.play(id, true);
        const auto out = mix(4);
        // Indices 6 and 7 are the left and right samples of the fourth mixed frame.
        EXPECT_NEAR(out[6], c.left, 2) << c.volume << " " << c.pan;
        EXPECT_NEAR(out[7], c.right, 2) << c.volume << " " << c.pan;
        // Each case's buffer is released so that the next case mixes alone.
        mixer.release_buffer(id);
    }
    const BufferId id = constant_stereo(1, 4);
    EXPECT_FALSE(mixer.set_volume(id, 1));
    EXPECT_FALSE(mixer.set_volume(id, -10001));
    EXPECT_FALSE(mixer.set_pan(id, 10001));
}

TEST_F(MixerTest, FrequencyResamplesWithLinearInterpolation) {
    // A 500 Hz buffer on the 1000 Hz device takes two output frames per frame.
    const BufferId id = mono(ramp(8, 100), 500);
    mixer.play(id, true);
    auto out = mix(6);
    // Each 500 Hz frame spans two output frames, so every odd output is the midpoint of two
    // neighbours. For example (100 + 200) / 2 = 150. After 6 outputs the cursor is at frame 3,
    // which is byte 6.
    const int halves[] = {100, 150, 200, 250, 300, 350};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(out[2 * i], halves[i]) << i;
    EXPECT_EQ(play_cursor(id), 6u);

    // At 2000 Hz each output frame moves two buffer frames: frame 3 (400), then frame 5 (600),
    // ending at frame 7, which is byte 14.
    ASSERT_TRUE(mixer.set_frequency(id, 2000));
    out = mix(2);
    EXPECT_EQ(out[0], 400);
    EXPECT_EQ(out[2], 600) << "twice the device rate skips every other frame";
    EXPECT_EQ(play_cursor(id), 14u);
    int hz = 0;
    ASSERT_TRUE(mixer.frequency(id, hz));
    EXPECT_EQ(hz, 2000);
    ASSERT_TRUE(mixer.set_frequency(id, 0));
    ASSERT_TRUE(mixer.frequency(id, hz));
    EXPECT_EQ(hz, 500) << "0 restores the buffer's own rate";
    EXPECT_FALSE(mixer.set_frequency(id, 99));
    EXPECT_FALSE(mixer.set_frequency(id, 200001));
}

TEST_F(MixerTest, SumsAreClippedTo16Bits) {
    // Two buffers of 30000 sum to 60000 and clip to 32767; two of -30000 clip to -32768.
    for (const std::int16_t value : {30000, -30000}) {
        const BufferId a = constant_stereo(value, 4);
        const BufferId b = constant_stereo(value, 4);
        mixer.play(a, true);
        mixer.play(b, true);
        const auto out = mix(2);
        EXPECT_EQ(out[0], value > 0 ? 32767 : -32768);
        mixer.release_buffer(a);
        mixer.release_buffer(b);
    }
}

// Unsigned 8-bit samples centre on 0x80 and scale by 256: 0xC0 is 64 × 256 = 16384, 0x40 is -16384
// and 0x00 is -32768.
TEST_F(MixerTest, EightBitSamplesAreUnsigned) {
    const BufferId id = mixer.create_buffer({1, 1000, 8}, 4);
    const std::uint8_t samples[4] = {0xC0, 0x80, 0x40, 0x00};
    mixer.write(id, 0, samples, 4);
    std::uint8_t silent[4];
    BufferId fresh = mixer.create_buffer({1, 1000, 8}, 4);
    BufferLock regions;
    ASSERT_TRUE(mixer.lock(fresh, 0, 4, regions));
    std::copy(regions.first, regions.first + 4, silent);
    EXPECT_EQ(silent[0], 0x80) << "a new 8-bit buffer holds silence";
    mixer.play(id, true);
    const auto out = mix(4);
    EXPECT_EQ(out[0], 16384);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(out[4], -16384);
    EXPECT_EQ(out[6], -32768);
}

// Values 0 to 49 fill 100 bytes. A 20-byte lock at byte 90 splits into bytes 90–99 (frames 45–49)
// and bytes 0–9 (frames 0–4).
TEST_F(MixerTest, LockSplitsARangeThatWraps) {
    std::vector<std::int16_t> values(50);
    for (int i = 0; i < 50; ++i) values[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i);
    const BufferId id = mono(values);
    BufferLock regions;
    ASSERT_TRUE(mixer.lock(id, 90, 20, regions));
    EXPECT_EQ(regions.first_bytes, 10u);
    EXPECT_EQ(regions.second_bytes, 10u);
    EXPECT_EQ(regions.first[0], 45) << "the regions hold what the buffer holds";
    EXPECT_EQ(regions.second[0], 0);
    EXPECT_FALSE(mixer.lock(id, 0, 4, regions)) << "already locked";
    regions.first[0] = 99;
    // Byte 2 of the second region is byte 2 of the buffer, the start of frame 1, so the change
    // shows up at out[2].
    regions.second[2] = 77;
    ASSERT_TRUE(mixer.unlock(id, regions));
    mixer.play(id, true);
    const auto out = mix(50);
    EXPECT_EQ(out[2 * 45], 99);
    EXPECT_EQ(out[2 * 46], 46);
    EXPECT_EQ(out[2 * 1], 77) << "the wrapped part lands at the start";
    EXPECT_FALSE(mixer.unlock(id, regions)) << "not locked any more";
    // A lock of the whole buffer does not wrap, so there is no second region.
    ASSERT_TRUE(mixer.lock(id, 0, 100, regions));
    EXPECT_EQ(regions.second_bytes, 0u);
    ASSERT_TRUE(mixer.unlock(id, regions));
    // Offset 200 lies past the 100-byte buffer, 204 bytes is more than the buffer holds, and id +
    // 1 was never created in this test.
    EXPECT_FALSE(mixer.lock(id, 200, 4, regions));
    EXPECT_FALSE(mixer.lock(id, 0, 204, regions));
    EXPECT_FALSE(mixer.lock(id + 1, 0, 4, regions));
}

TEST_F(MixerTest, RefusesFormatsAndSizesItCannotPlay) {
    // These are refused: 3 channels, 24 bits, and a 99 Hz rate. 62 bytes is 15.5 stereo 16-bit
    // frames.
    EXPECT_EQ(mixer.create_buffer({3, 1000, 16}, 60), 0u);
    EXPECT_EQ(mixer.create_buffer({2, 1000, 24}, 60), 0u);
    EXPECT_EQ(mixer.create_buffer({2, 99, 16}, 60), 0u);
    EXPECT_EQ(mixer.create_buffer({2, 1000, 16}, 62), 0u) << "not whole frames";
    EXPECT_EQ(mixer.create_buffer({2, 1000, 16}, 0), 0u);
    const BufferId id = mixer.create_buffer({2, 1000, 16}, 64);
    ASSERT_NE(id, 0u);
    mixer.release_buffer(id);
    EXPECT_EQ(mixer.buffer_count(), 0u);
    EXPECT_FALSE(mixer.play(id, true));
}

// The sound thread refills and changes buffers while the device callback mixes them.
TEST_F(MixerTest, BufferOperationsWhileTheDeviceMixes) {
    std::atomic<bool> done{false};
    // This thread stands in for the device callback and mixes 64 frames at a time until done is
    // set.
    std::thread device([&] {
        std::vector<std::int16_t> out(2 * 64);
        while (!done) mixer.mix(out.data(), 64);
    });
    const std::vector<std::int16_t> samples(400, 1000);
    for (int i = 0; i < 2000; ++i) {
        // Each pass uses its own rate; 800 bytes is 200 stereo frames.
        const BufferId id = mixer.create_buffer({2, 1000 + i, 16}, 800);
        ASSERT_NE(id, 0u);
        mixer.play(id, i % 2 == 0);
        mixer.write(id, static_cast<std::uint32_t>(i % 200) * 4, samples.data(), 400);
        mixer.set_volume(id, -(i % 10000));
        mixer.set_pan(id, i % 2000 - 1000);
        mixer.set_frequency(id, 100 + i * 50);
        std::uint32_t play = 0, write = 0;
        mixer.position(id, play, write);
        // Even while mixing goes on, the play cursor stays inside the buffer and on a 4-byte frame
        // boundary.
        EXPECT_LT(play, 800u);
        EXPECT_EQ(play % 4, 0u);
        // Every third buffer is kept, so the device thread mixes a growing set of buffers.
        if (i % 3 != 0) mixer.release_buffer(id);
    }
    done = true;
    device.join();
}

}  // namespace
}  // namespace nv::host
