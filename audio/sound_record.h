// The record behind every sound object: what it plays, its settings, and while it is loaded
// the decoder state and the device buffer that the sound thread refills a second at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/object_tree.h"
#include "host/mixer/mixer.h"

namespace nv {

enum class SoundFormat : std::uint8_t { none = 0, ogg = 1, wav = 2 };

enum class SoundState : std::uint8_t {
    unloaded = 0,
    loaded = 1,
    fading = 2,       // volume moving towards the target
    playing = 3,
    fading_out = 4,   // fading out to stop
};

// PCM format of the device buffer, as the WAV fmt chunk stores it.
struct WaveFormat {
    std::uint16_t tag = 1;  // 1: PCM
    std::uint16_t channels = 0;
    std::uint32_t sample_rate = 0;
    std::uint32_t bytes_per_second = 0;
    std::uint16_t block_align = 0;
    std::uint16_t bits = 0;
};

constexpr std::uint32_t carry_buffer_bytes = 4096;

// The order key that makes a sound object play the built-in silent clip instead of a file.
constexpr std::int32_t silent_clip_order_key = 999999999;

// Hung on every node of the sound tree: sound objects and the folders above them (whose volume,
// enable and pause flags act on everything below).
class OggMemoryStream;

struct SoundRecord : NodeRecord {
    std::string file_name;  // Shift-JIS, resolved
    SoundFormat format = SoundFormat::none;
    std::uint8_t enable_flag = 1;
    SoundState state = SoundState::unloaded;
    std::uint8_t pause_flag = 0;
    std::int32_t stop_after_count = 0;  // passes after which the sound stops; 0: never
    std::int32_t passes = 0;
    std::int32_t decoder_loop_count = 0;  // 0: forever, 1: once, n: n times
    std::int64_t play_position = 0;       // bytes played since the start or the last wrap
    std::int64_t total_length = 0;        // milliseconds
    std::int32_t start_position = 0;      // milliseconds
    std::int32_t loop_start = 0;
    std::int32_t pause_time = 0;
    bool paused = false;  // the device buffer is released until the sound is resumed
    std::int32_t end_position = 0;
    std::int32_t pending_loop_start = 0;  // loop values of the pass the decoder already began
    std::int32_t pending_loop_end = 0;
    std::int32_t pan = 256;
    std::int32_t frequency = 256;
    std::int32_t volume = 256;
    std::int32_t fade_start_volume = 0;
    std::int32_t target_volume = 256;
    std::int32_t previous_target = 256;
    std::int32_t fade_time = 0;
    std::int32_t fade_speed = 0;  // volume change * 1024 per millisecond
    std::int32_t fade_start_time = 0;
    std::int32_t fade_done = 0;

    // The whole file in memory.
    std::vector<std::uint8_t> file_data;
    bool holds_file_data = false;

    // Decoder state.
    std::unique_ptr<std::uint8_t[]> work_buffer;   // half the device buffer + 4096 bytes
    std::unique_ptr<std::uint8_t[]> carry_buffer;  // carry_buffer_bytes
    std::int32_t write_offset = 0;   // 0 or half the buffer: where the next refill goes
    std::int32_t last_play_cursor = 0;
    std::uint8_t half = 1;           // the half filled last
    std::int64_t produced_bytes = 0; // since the start or the last loop start; negative before
                                     // a negative start has been played out
    std::int64_t decoder_position = 0;  // Ogg: PCM sample; WAV: byte offset in the data chunk
    std::int32_t carry_count = 0;
    std::int64_t silence_padding = 0;   // bytes of silence still due before the data
    std::int64_t memory_read_position = 0;
    // The Ogg decoder the last refill left open, at PCM position kept_stream_position: the next
    // refill goes on from it instead of opening the stream and seeking again, which gives the
    // same samples. Dropped whenever anything else opens, seeks or replaces the stream.
    std::shared_ptr<OggMemoryStream> kept_stream;
    std::int64_t kept_stream_position = -1;
    std::uint32_t wav_data_offset = 0;  // the data chunk inside file_data
    std::uint32_t wav_data_size = 0;

    std::int64_t bytes_per_second = 0;  // block align * sample rate
    WaveFormat wave_format;
    host::BufferId buffer = 0;          // the device buffer, two seconds long
    std::uint32_t buffer_bytes = 0;
};

}  // namespace nv
