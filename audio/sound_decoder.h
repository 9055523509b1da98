// Opening, seeking and refilling the two sound formats, WAV (PCM) and Ogg Vorbis, from the
// whole file held in the sound record.
//
// The device buffer of a sound holds two seconds; each refill decodes one second into the work
// buffer and copies it into the half the record's write offset names. Decoding goes in requests
// of up to 4096 bytes, so a refill can overshoot the half: the excess waits in the carry
// buffer for the next refill. Every routine returns 0 or a negative error number, which the
// sound thread shows before it ends the engine.
#pragma once

#include <cstdint>

#include "audio/sound_record.h"
#include "host/mixer/mixer.h"

namespace nv {

// Error numbers.
constexpr int sound_no_buffer = -1;
constexpr int sound_file_already_held = -1010;
constexpr int sound_file_unreadable = -1020;
constexpr int ogg_not_recognised = -1030;
constexpr int ogg_not_seekable = -1040;
constexpr int ogg_chained = -1045;
constexpr int ogg_no_stream_info = -1050;
constexpr int ogg_carry_exists = -1060;
constexpr int ogg_carry_unallocated = -1070;
constexpr int ogg_work_exists = -1080;
constexpr int ogg_work_unallocated = -1090;
constexpr int ogg_buffer_not_created = -1120;
constexpr int ogg_start_open_failed = -2010;
constexpr int ogg_seek_failed = -2020;
constexpr int ogg_refill_open_failed = -3010;
constexpr int ogg_refill_seek_failed = -3020;
constexpr int sound_buffer_lock_failed = -3030;
constexpr int wav_carry_exists = -10500;
constexpr int wav_carry_unallocated = -10510;
constexpr int wav_work_exists = -10520;
constexpr int wav_work_unallocated = -10530;
constexpr int wav_buffer_not_created = -10560;
constexpr int ogg_decode_hole = -90001;
constexpr int ogg_decode_invalid_call = -90002;

// Reads the file named in the record, or takes the silent clip for the object whose order key
// asks for it, and opens it by format. Fails when the record already holds a file.
int read_and_open_sound(SoundRecord& record, host::Mixer& mixer, bool silent_clip_instead);

// Opens the file data already in the record: sets the format, length and end position,
// allocates the decode buffers and creates the device buffer (two seconds, silent, stopped).
int open_sound(SoundRecord& record, host::Mixer& mixer);

// Positions the decoder at `ms` before the first refill. A position at or past the length
// becomes the length less 10 ms; a negative one is played as that much silence first.
int seek_to_start(SoundRecord& record, std::int32_t ms);

// Decodes the next second into the half of the device buffer at the write offset, following
// the end position, the loop start and the decoder loop count.
int fill_half(SoundRecord& record, host::Mixer& mixer);

// fill_half into the first half, as before playback starts on a fresh buffer.
int fill_first_half(SoundRecord& record, host::Mixer& mixer);

// Clears the decoder's progress (before seeking to a new start).
void reset_decoder_fields(SoundRecord& record);

// Bytes of one half of the device buffer: one second of PCM.
std::uint32_t half_buffer_bytes(const SoundRecord& record);

// Releases the device buffer and the decode buffers; the file data stays.
void release_sound_buffers(SoundRecord& record, host::Mixer& mixer);
void release_sound_file(SoundRecord& record);

}  // namespace nv
