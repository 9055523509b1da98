/*
 * Runs parse_wav over WAV images built in memory by the test helpers and checks the error code it
 * returns, or the layout it fills. That layout gives the format fields and the position and size
 * of the samples within the bytes. The cases cover broken headers, missing or misordered chunks,
 * non-PCM formats, short fmt chunks and truncated data.
 */
#include "audio/wav_file.h"

#include <gtest/gtest.h>

#include "audio/silent_clip.h"
#include "audio/wav_image.h"

namespace nv {
namespace {

using test::fmt_chunk;
using test::riff_wave;

// Only the return code is kept; the layout is discarded.
int parse(const std::vector<std::uint8_t>& bytes) {
    WavLayout layout;
    return parse_wav(bytes.data(), bytes.size(), layout);
}

TEST(WavFile, DamagedFilesGetTheirErrorNumbers) {
    const std::vector<std::uint8_t> pcm = fmt_chunk(1, 2, 44100, 16);
    const std::vector<std::uint8_t> four(4, 0);
    std::vector<std::uint8_t> not_riff = riff_wave({{"fmt ", pcm}, {"data", four}});
    // Changes the last letter of the RIFF tag.
    not_riff[3] = 'X';
    std::vector<std::uint8_t> not_wave = riff_wave({{"fmt ", pcm}, {"data", four}});
    // Bytes 8..11 hold the form type.
    std::memcpy(not_wave.data() + 8, "AVI ", 4);
    std::vector<std::uint8_t> huge_chunk = riff_wave({{"fmt ", pcm}, {"junk", four}, {"data", four}});
    // The 12-byte RIFF header plus the 24-byte fmt chunk put the junk chunk's header at 36, so its
    // size field sits at bytes 40..43.
    huge_chunk[36 + 4] = 0xFF;  // the junk chunk claims nearly 4 GiB
    huge_chunk[36 + 7] = 0xFF;

    // A data chunk is only found after fmt; a data chunk that comes earlier counts as missing. A
    // 14-byte fmt without the bits field is accepted, while 12 bytes is too short. Unknown chunks,
    // including the odd-sized LIST with its pad byte, are skipped.
    const struct { const char* what; std::vector<std::uint8_t> bytes; int expected; } cases[] = {
        {"empty", {}, wav_cannot_open},
        {"shorter than a RIFF header", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W'}, wav_not_riff},
        {"not RIFF", not_riff, wav_not_riff},
        {"not a WAVE form", not_wave, wav_not_wave},
        {"no fmt chunk", riff_wave({{"data", four}}), wav_no_format_chunk},
        {"no data chunk", riff_wave({{"fmt ", pcm}}), wav_no_data_chunk},
        {"data only before fmt", riff_wave({{"data", four}, {"fmt ", pcm}}), wav_no_data_chunk},
        {"a chunk running past the end", huge_chunk, wav_no_data_chunk},
        {"floating point", riff_wave({{"fmt ", fmt_chunk(3, 2, 44100, 32)}, {"data", four}}), wav_not_pcm},
        {"extensible", riff_wave({{"fmt ", fmt_chunk(0xFFFE, 2, 44100, 16)}, {"data", four}}), wav_not_pcm},
        {"fmt of 12 bytes", riff_wave({{"fmt ", std::vector<std::uint8_t>(pcm.begin(), pcm.begin() + 12)},
                                       {"data", four}}), wav_short_format_chunk},
        {"fmt of 14 bytes", riff_wave({{"fmt ", std::vector<std::uint8_t>(pcm.begin(), pcm.begin() + 14)},
                                       {"data", four}}), 0},
        {"chunks in between", riff_wave({{"LIST", {1, 2, 3}}, {"fmt ", pcm}, {"fact", four}, {"data", four}}), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(parse(c.bytes), c.expected) << c.what;
}

TEST(WavFile, LayoutNamesTheFormatAndTheSamples) {
    const auto bytes = riff_wave({{"LIST", {1, 2, 3}}, {"fmt ", fmt_chunk(1, 1, 22050, 8)}, {"data", {1, 2, 3, 4, 5}}});
    WavLayout layout;
    ASSERT_EQ(parse_wav(bytes.data(), bytes.size(), layout), 0);
    EXPECT_EQ(layout.format.channels, 1);
    EXPECT_EQ(layout.format.sample_rate, 22050u);
    EXPECT_EQ(layout.format.bits, 8);
    EXPECT_EQ(layout.format.block_align, 1);
    // The data chunk is 5 bytes plus a pad byte; data_size counts only the 5 bytes.
    EXPECT_EQ(layout.data_size, 5u);
    EXPECT_EQ(bytes[layout.data_offset], 1);
}

TEST(WavFile, DataChunkCutToTheBytesPresent) {
    auto bytes = test::pcm_wav(2, 44100, 16, std::vector<std::uint8_t>(400, 7));
    // The header still declares 400 data bytes, but only 300 remain.
    bytes.resize(bytes.size() - 100);  // a file cut short keeps its declared size
    WavLayout layout;
    ASSERT_EQ(parse_wav(bytes.data(), bytes.size(), layout), 0);
    EXPECT_EQ(layout.data_size, 300u);
}

TEST(WavFile, SilentClipIsAValidWav) {
    const auto clip = silent_clip();
    // The data begins at 58, not 44, so more than the bare header precedes the samples. 1872 bytes
    // is 468 stereo 16-bit frames, and 176400 bytes/s is 44100 × 4.
    ASSERT_EQ(clip.size(), 1930u);
    WavLayout layout;
    ASSERT_EQ(parse_wav(clip.data(), clip.size(), layout), 0);
    EXPECT_EQ(layout.format.channels, 2);
    EXPECT_EQ(layout.format.sample_rate, 44100u);
    EXPECT_EQ(layout.format.bytes_per_second, 176400u);
    EXPECT_EQ(layout.data_size, 1872u);
    EXPECT_EQ(layout.data_offset, 58u);
}

}  // namespace
}  // namespace nv
