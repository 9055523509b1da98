// The headless host's null sound device: the mix follows the virtual clock and can be kept as
// a WAV file.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "host/headless/headless_host.h"
#include "support/test_engine.h"

namespace nv::host {
namespace {

// Reads a little-endian 32-bit WAV header field; the top byte is cast before its shift by 24 so
// that shift is done on an unsigned value.
std::uint32_t read32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// Builds one second of interleaved stereo 16-bit frames at 44100 Hz, which is 44100 × 2 channels ×
// 2 bytes = 176400 bytes (44100 * 4), writes it from offset 0 and plays it looping.
BufferId play_constant(Mixer& mixer, std::int16_t left, std::int16_t right) {
    std::vector<std::int16_t> samples;
    for (int i = 0; i < 44100; ++i) {
        samples.push_back(left);
        samples.push_back(right);
    }
    const BufferId id = mixer.create_buffer({2, 44100, 16}, 44100 * 4);
    mixer.write(id, 0, samples.data(), 44100 * 4);
    mixer.play(id, true);
    return id;
}

TEST(HeadlessAudio, EachMillisecondSleptMixesAMillisecondOfSamples) {
    HeadlessHost host({});
    Mixer* mixer = host.mixer();
    ASSERT_NE(mixer, nullptr);
    EXPECT_EQ(mixer->device_rate(), 44100);
    const BufferId id = play_constant(*mixer, 1, 1);
    host.sleep_ms(10);
    std::uint32_t play = 0, write = 0;
    ASSERT_TRUE(mixer->position(id, play, write));
    // 10 ms at 44100 Hz is 441 frames, and position reports bytes, so play is 441 * 4 = 1764.
    EXPECT_EQ(play, 441u * 4);
    // The sleeps of 3, 3 and 4 ms are 132.3, 132.3 and 176.4 frames; truncating each would total
    // 441 + 132 + 132 + 176 = 881, while carrying the fractions gives 20 ms × 44.1 = 882.
    host.sleep_ms(3);
    host.sleep_ms(3);
    host.sleep_ms(4);
    EXPECT_EQ(host.mixed_frames(), 882u);
    host.sleep_ms(1);
    // 21 ms is 926.1 frames, so 926 whole frames are mixed and 0.1 is carried.
    EXPECT_EQ(host.mixed_frames(), 926u) << "fractions of a frame are carried, not lost";
}

TEST(HeadlessAudio, AudioOutKeepsTheMixAsAWavFile) {
    const std::string path = test::make_temp_folder("audio-out") + "mix.wav";
    HeadlessOptions options;
    options.audio_out = path;
    HeadlessHost host(options);
    ASSERT_TRUE(host.audio_out_error().empty()) << host.audio_out_error();
    play_constant(*host.mixer(), 1000, -2000);
    // 2500 ms × 44.1 = 110250 frames, which is two and a half passes over the one-second buffer.
    host.sleep_ms(2500);  // longer than the buffer: it loops
    ASSERT_TRUE(host.finish_audio_out());

    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(file.size(), 44u);
    EXPECT_EQ(std::memcmp(file.data(), "RIFF", 4), 0);
    EXPECT_EQ(std::memcmp(file.data() + 8, "WAVEfmt ", 8), 0);
    // The standard WAV fields are at fixed offsets: 24 is the sample rate, 28 the byte rate (44100
    // * 4 = 176400), 40 the data size (110250 * 4), and 4 the RIFF size, which is the file size
    // less 8.
    EXPECT_EQ(read32(file, 24), 44100u);
    EXPECT_EQ(read32(file, 28), 176400u);
    EXPECT_EQ(read32(file, 40), 110250u * 4);
    EXPECT_EQ(read32(file, 4), file.size() - 8);
    ASSERT_EQ(file.size(), 44 + 110250u * 4);
    // Frame 0 is the first pass, 44100 is the start of the second loop and 110249 is the last
    // frame written; all of them hold the same left and right values, so looping leaves no gap.
    for (std::size_t frame : {0u, 44100u, 110249u}) {
        std::int16_t lr[2];
        std::memcpy(lr, file.data() + 44 + frame * 4, 4);
        EXPECT_EQ(lr[0], 1000) << frame;
        EXPECT_EQ(lr[1], -2000) << frame;
    }
}

TEST(HeadlessAudio, UnwritableAudioOutIsReported) {
    HeadlessOptions options;
    options.audio_out = "/nonexistent-folder/mix.wav";
    HeadlessHost host(options);
    // The error text has to carry the path that could not be opened.
    EXPECT_NE(host.audio_out_error().find("/nonexistent-folder/mix.wav"), std::string::npos);
}

}  // namespace
}  // namespace nv::host
