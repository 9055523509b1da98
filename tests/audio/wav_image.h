// WAV files built in memory for the sound tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace nv::test {

struct WavImage {
    std::vector<std::uint8_t> bytes;

    WavImage& raw(const std::string& text) {
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
    WavImage& u16(std::uint32_t v) {
        bytes.push_back(static_cast<std::uint8_t>(v));
        bytes.push_back(static_cast<std::uint8_t>(v >> 8));
        return *this;
    }
    WavImage& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    WavImage& chunk(const std::string& id, const std::vector<std::uint8_t>& data) {
        raw(id).u32(static_cast<std::uint32_t>(data.size()));
        bytes.insert(bytes.end(), data.begin(), data.end());
        if (data.size() % 2 != 0) bytes.push_back(0);
        return *this;
    }
};

inline std::vector<std::uint8_t> fmt_chunk(int tag, int channels, int rate, int bits, int block_align = -1) {
    if (block_align < 0) block_align = channels * bits / 8;
    WavImage f;
    f.u16(tag).u16(channels).u32(rate).u32(rate * block_align).u16(block_align).u16(bits);
    return f.bytes;
}

// "RIFF" size "WAVE" followed by the given chunks.
inline std::vector<std::uint8_t> riff_wave(const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& chunks) {
    WavImage body;
    body.raw("WAVE");
    for (const auto& c : chunks) body.chunk(c.first, c.second);
    WavImage file;
    file.raw("RIFF").u32(static_cast<std::uint32_t>(body.bytes.size()));
    file.bytes.insert(file.bytes.end(), body.bytes.begin(), body.bytes.end());
    return file.bytes;
}

// A PCM WAV file holding `samples` (already in the file's sample layout).
inline std::vector<std::uint8_t> pcm_wav(int channels, int rate, int bits, const std::vector<std::uint8_t>& samples) {
    return riff_wave({{"fmt ", fmt_chunk(1, channels, rate, bits)}, {"data", samples}});
}

// 16-bit mono samples 1, 2, 3, ... `count`, so that every frame can be told apart from silence.
inline std::vector<std::uint8_t> ramp16(int count, int first = 1) {
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < count; ++i) {
        const auto v = static_cast<std::uint16_t>(first + i);
        bytes.push_back(static_cast<std::uint8_t>(v));
        bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    return bytes;
}

}  // namespace nv::test
