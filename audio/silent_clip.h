// The built-in clip that keeps the sound device busy: 468 frames of silence as a WAV image.
#pragma once

#include <cstdint>
#include <vector>

namespace nv {

constexpr std::size_t silent_clip_bytes = 1930;

// "RIFF" form "WAVE" with an 18-byte fmt chunk (PCM, stereo, 44100 Hz, 16 bits), a fact chunk
// holding 468 and a data chunk of 1872 zero bytes.
std::vector<std::uint8_t> silent_clip();

}  // namespace nv
