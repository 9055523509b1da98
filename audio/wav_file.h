// The layout of a WAV file held in memory: its PCM format and where its samples are.
#pragma once

#include <cstddef>
#include <cstdint>

#include "audio/sound_record.h"

namespace nv {

// Results of parse_wav (the sound thread's error numbers for WAV files).
constexpr int wav_cannot_open = -10030;
constexpr int wav_not_riff = -10040;
constexpr int wav_not_wave = -10050;
constexpr int wav_no_format_chunk = -10060;
constexpr int wav_no_data_chunk = -10080;
constexpr int wav_short_format_chunk = -10090;
constexpr int wav_not_pcm = -10200;

struct WavLayout {
    WaveFormat format;
    std::uint32_t data_offset = 0;  // of the first sample byte, from the start of the file
    std::uint32_t data_size = 0;    // bytes of samples present in the file
};

// Walks the RIFF chunks: the file must be a RIFF "WAVE" form with a "fmt " chunk followed by a
// "data" chunk, in PCM. A data chunk that claims more bytes than the file holds is cut to what
// is there. Returns 0 or one of the errors above.
int parse_wav(const std::uint8_t* data, std::size_t size, WavLayout& layout);

}  // namespace nv
