/*
 * Builds the silent WAV image in a zero-filled vector, so the data chunk needs no writing.
 */
#include "audio/silent_clip.h"

#include <cstring>

namespace nv {

namespace {

// Writes value little-endian into `bytes` bytes at offset `at`; the vector must already reach that
// far.
void put(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

std::vector<std::uint8_t> silent_clip() {
    std::vector<std::uint8_t> clip(silent_clip_bytes, 0);
    std::memcpy(clip.data(), "RIFF", 4);
    put(clip, 4, silent_clip_bytes - 8, 4);
    std::memcpy(clip.data() + 8, "WAVEfmt ", 8);
    put(clip, 16, 18, 4);
    put(clip, 20, 1, 2);       // PCM
    put(clip, 22, 2, 2);       // channels
    put(clip, 24, 44100, 4);
    put(clip, 28, 176400, 4);  // bytes per second
    put(clip, 32, 4, 2);       // block align
    put(clip, 34, 16, 2);      // bits
    put(clip, 36, 0, 2);       // extra size
    std::memcpy(clip.data() + 38, "fact", 4);
    put(clip, 42, 4, 4);
    put(clip, 46, 468, 4);     // frames
    std::memcpy(clip.data() + 50, "data", 4);
    // 468 frames times block align 4 gives 1872; 58 header bytes plus 1872 make 1930.
    put(clip, 54, 1872, 4);
    return clip;
}

}  // namespace nv
