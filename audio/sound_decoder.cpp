/*
 * Turns the file data held in a sound record into PCM for the device buffer. Opening parses the
 * header, with parse_wav or a temporary OggMemoryStream, and fills the format, length and end
 * position before the buffers are allocated. seek_to_start places the decoder, and each fill_half
 * then decodes one second, covering leading silence, the end position and loop wraps, into the
 * half at the write offset. For Ogg, a decoder opened by one refill is kept in the record and
 * reused by the next while decoder_position still equals kept_stream_position.
 */
#include "audio/sound_decoder.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "audio/ogg_memory_stream.h"
#include "audio/silent_clip.h"
#include "audio/wav_file.h"
#include "storage/data_file.h"

namespace nv {

namespace {

// Bytes asked of the decoder per step; the last step of a refill can run past the half.
constexpr std::int64_t decode_request_bytes = 4096;
// Ogg requests smaller than this count as the end of the pass.
constexpr std::int64_t smallest_ogg_request = 32;

// The errors create_buffers returns, one set per format, so a failure names the format being
// opened.
struct BufferErrors {
    int carry_exists;
    int carry_unallocated;
    int work_exists;
    int work_unallocated;
    int not_created;
};

constexpr BufferErrors ogg_buffer_errors{ogg_carry_exists, ogg_carry_unallocated, ogg_work_exists,
                                         ogg_work_unallocated, ogg_buffer_not_created};
constexpr BufferErrors wav_buffer_errors{wav_carry_exists, wav_carry_unallocated, wav_work_exists,
                                         wav_work_unallocated, wav_buffer_not_created};

// Every stream on this source shares the record's memory_read_position.
OggMemorySource memory_source(SoundRecord& r) {
    return {r.file_data.data(), r.file_data.size(), &r.memory_read_position};
}

// At least 1, so the modulo steps below never divide by zero on a zeroed header.
std::int64_t block_align(const SoundRecord& r) { return std::max<std::int64_t>(r.wave_format.block_align, 1); }

// Unsigned 8-bit samples are silent at 0x80, signed 16-bit ones at 0.
std::uint8_t silence_byte(const SoundRecord& r) { return r.wave_format.bits == 8 ? 0x80 : 0; }

host::PcmFormat pcm_format(const WaveFormat& f) {
    return {f.channels, static_cast<int>(f.sample_rate), f.bits};
}

// What the device can play: its PCM layouts with a consistent block size.
bool playable(const WaveFormat& f) {
    // Block align must equal channels × bits / 8, e.g. 2 × 16 / 8 = 4.
    return f.sample_rate <= static_cast<std::uint32_t>(host::Mixer::max_frequency) &&
           host::Mixer::accepts(pcm_format(f)) && f.block_align == f.channels * f.bits / 8;
}

// The decode buffers and the two-second device buffer. The format is checked before anything
// is allocated, so a damaged header cannot ask for a huge work buffer.
int create_buffers(SoundRecord& r, host::Mixer& mixer, const BufferErrors& errors) {
    // One second of PCM, e.g. 176400 bytes for 44100 Hz stereo 16-bit; the device buffer gets
    // twice that.
    const std::int64_t half = r.bytes_per_second;
    if (!playable(r.wave_format) || half <= 0 || 2 * half > host::Mixer::max_buffer_bytes) {
        return errors.not_created;
    }
    // Both decode buffers must be absent on entry; an existing one is an error, not reused.
    if (r.carry_buffer) return errors.carry_exists;
    r.carry_buffer.reset(new (std::nothrow) std::uint8_t[carry_buffer_bytes]);
    if (!r.carry_buffer) return errors.carry_unallocated;
    if (r.work_buffer) return errors.work_exists;
    // One second plus carry_buffer_bytes of room for the overshoot that later moves to the carry.
    const auto work_bytes = static_cast<std::size_t>(half) + carry_buffer_bytes;
    r.work_buffer.reset(new (std::nothrow) std::uint8_t[work_bytes]);
    if (!r.work_buffer) return errors.work_unallocated;
    std::memset(r.work_buffer.get(), 0, work_bytes);
    r.buffer_bytes = static_cast<std::uint32_t>(2 * half);
    r.buffer = mixer.create_buffer(pcm_format(r.wave_format), r.buffer_bytes);
    // A zero handle from the mixer means no device buffer was made.
    return r.buffer != 0 ? 0 : errors.not_created;
}

int open_ogg(SoundRecord& r, host::Mixer& mixer) {
    // Any kept decoder is dropped first, since this opening resets the shared read position.
    r.kept_stream.reset();
    OggMemoryStream stream(memory_source(r));
    if (stream.open() != 0) return ogg_not_recognised;
    OggVorbis_File* vf = stream.file();
    if (ov_seekable(vf) == 0) return ogg_not_seekable;
    // Only a single logical stream is accepted.
    if (ov_streams(vf) > 1) return ogg_chained;
    const vorbis_info* info = ov_info(vf, -1);
    if (info == nullptr) return ogg_no_stream_info;

    // Seconds times 1000, truncated, e.g. 3.2505 s gives 3250 ms.
    r.total_length = static_cast<std::int64_t>(ov_time_total(vf, -1) * 1000.0);
    r.end_position = static_cast<std::int32_t>(static_cast<std::uint32_t>(r.total_length));
    WaveFormat& f = r.wave_format;
    f.tag = 1;
    f.channels = static_cast<std::uint16_t>(std::clamp(info->channels, 0, 0xFFFF));
    f.sample_rate = static_cast<std::uint32_t>(std::clamp<long>(info->rate, 0, 0x7FFFFFFF));
    // Refills call ov_read for signed 16-bit little-endian samples, so the format is always 16
    // bits with 2 bytes per channel.
    f.bits = 16;
    f.block_align = static_cast<std::uint16_t>(2 * f.channels);
    f.bytes_per_second = static_cast<std::uint32_t>(std::min<std::uint64_t>(
        static_cast<std::uint64_t>(f.sample_rate) * f.block_align, 0xFFFFFFFFu));
    // Kept in 64 bits without the clamp, e.g. 4 × 44100 = 176400.
    r.bytes_per_second = static_cast<std::int64_t>(f.block_align) * f.sample_rate;
    // The probing stream is closed here; refills open their own.
    stream.close();
    return create_buffers(r, mixer, ogg_buffer_errors);
}

int open_wav(SoundRecord& r, host::Mixer& mixer) {
    WavLayout layout;
    const int result = parse_wav(r.file_data.data(), r.file_data.size(), layout);
    if (result != 0) return result;
    r.wave_format = layout.format;
    r.bytes_per_second = static_cast<std::int64_t>(layout.format.block_align) * layout.format.sample_rate;
    // Milliseconds from the data size, e.g. 352800 bytes at 176400 per second gives 2000; a zero
    // rate gives 0.
    r.total_length = r.bytes_per_second == 0
                         ? 0
                         : static_cast<std::int64_t>(static_cast<double>(layout.data_size) /
                                                     static_cast<double>(r.bytes_per_second) * 1000.0);
    r.end_position = static_cast<std::int32_t>(static_cast<std::uint32_t>(r.total_length));
    r.wav_data_offset = layout.data_offset;
    r.wav_data_size = layout.data_size;
    return create_buffers(r, mixer, wav_buffer_errors);
}

// The part of a seek both formats share: the position, the silence before a negative one and
// the bytes counted as produced. Returns the position to decode from, never negative.
std::int64_t seek_common(SoundRecord& r, std::int64_t ms) {
    if (ms >= r.total_length) ms = r.total_length - 10;
    if (ms < 0) {
        // Silence rounded down to whole frames, e.g. -250 ms at 176400 bytes per second gives
        // 44100 bytes, already a multiple of 4.
        r.silence_padding += -ms * r.bytes_per_second / 1000;
        r.silence_padding -= r.silence_padding % block_align(r);
    }
    // Negative for a negative start, so the end position, counted from produced_bytes, is reached
    // only once the silence has played as well.
    r.produced_bytes = ms * r.bytes_per_second / 1000;
    return std::max<std::int64_t>(ms, 0);
}

int seek_ogg(SoundRecord& r, OggVorbis_File* vf, std::int64_t ms) {
    const std::int64_t t = seek_common(r, ms);
    if (ov_time_seek(vf, static_cast<double>(t) / 1000.0) != 0) return ogg_seek_failed;
    // The sample position actually reached; the next refill compares it with kept_stream_position.
    r.decoder_position = ov_pcm_tell(vf);
    return 0;
}

void seek_wav(SoundRecord& r, std::int64_t ms) {
    const std::int64_t t = seek_common(r, ms);
    const std::int64_t block = block_align(r);
    std::int64_t position = t * r.bytes_per_second / 1000;
    // Byte offset into the data chunk, rounded down to a frame and held to the last frame.
    position -= position % block;
    if (position >= r.wav_data_size) position = r.wav_data_size - block;
    r.decoder_position = std::max<std::int64_t>(position, 0);
}

// Copies up to `request` bytes of whole frames from the WAV data chunk; 0 at its end.
std::int64_t copy_wav(SoundRecord& r, std::uint8_t* to, std::int64_t request) {
    // Whole frames only, so an exhausted chunk or a request under one frame gives 0, which
    // fill_half takes as the end of a pass.
    const std::int64_t left = std::max<std::int64_t>(r.wav_data_size - r.decoder_position, 0);
    std::int64_t bytes = std::min(request, left);
    bytes -= bytes % block_align(r);
    if (bytes <= 0) return 0;
    std::memcpy(to, r.file_data.data() + r.wav_data_offset + r.decoder_position, static_cast<std::size_t>(bytes));
    r.decoder_position += bytes;
    return bytes;
}

int ogg_read_error(long result) {
    // libvorbisfile's hole and invalid-call codes get the engine's numbers; other codes pass
    // through unchanged.
    if (result == OV_HOLE) return ogg_decode_hole;
    if (result == OV_EINVAL) return ogg_decode_invalid_call;
    return static_cast<int>(result);
}

}  // namespace

// 0 until open_sound has made the device buffer.
std::uint32_t half_buffer_bytes(const SoundRecord& r) { return r.buffer_bytes / 2; }

int open_sound(SoundRecord& r, host::Mixer& mixer) {
    switch (r.format) {
    case SoundFormat::ogg: return open_ogg(r, mixer);
    case SoundFormat::wav: return open_wav(r, mixer);
    case SoundFormat::none: break;
    }
    return sound_no_buffer;
}

int read_and_open_sound(SoundRecord& r, host::Mixer& mixer, bool silent_clip_instead) {
    // A record that already holds file data must be released first.
    if (r.holds_file_data) return sound_file_already_held;
    if (silent_clip_instead) {
        r.file_data = silent_clip();
    } else {
        FileRequest request;
        if (read_data_file(request, r.file_name, false, true) != read_ok) return sound_file_unreadable;
        r.file_data = std::move(request.data);
    }
    // The flag is set before opening, so a failed open still leaves the data for
    // release_sound_file.
    r.holds_file_data = true;
    return open_sound(r, mixer);
}

void reset_decoder_fields(SoundRecord& r) {
    r.produced_bytes = 0;
    r.decoder_position = 0;
    r.carry_count = 0;
    r.silence_padding = 0;
    r.memory_read_position = 0;
    r.kept_stream.reset();
}

int seek_to_start(SoundRecord& r, std::int32_t ms) {
    if (r.format == SoundFormat::ogg) {
        r.kept_stream.reset();  // this opening moves the read position the kept one reads at
        OggMemoryStream stream(memory_source(r));
        if (stream.open() != 0) return ogg_start_open_failed;
        seek_ogg(r, stream.file(), ms);  // a failed seek leaves the decoder at the start
        return 0;
    }
    seek_wav(r, ms);
    return 0;
}

int fill_half(SoundRecord& r, host::Mixer& mixer) {
    // A refill needs all three buffers that open_sound makes.
    if (!r.work_buffer || !r.carry_buffer || r.buffer == 0) return sound_no_buffer;
    const bool ogg = r.format == SoundFormat::ogg;
    const std::int64_t h = half_buffer_bytes(r);
    const std::int64_t block = block_align(r);
    std::uint8_t* work = r.work_buffer.get();

    OggMemoryStream* stream = nullptr;
    if (ogg) {
        // The kept decoder is reused only if it is open and stopped exactly at decoder_position;
        // otherwise a fresh one is opened and seeked there by PCM sample.
        if (!r.kept_stream || !r.kept_stream->is_open() || r.kept_stream_position != r.decoder_position) {
            r.kept_stream.reset();
            auto opened = std::make_shared<OggMemoryStream>(memory_source(r));
            if (opened->open() != 0) return ogg_refill_open_failed;
            if (ov_pcm_seek(opened->file(), r.decoder_position) != 0) return ogg_refill_seek_failed;
            r.kept_stream = std::move(opened);
        }
        stream = r.kept_stream.get();
        r.kept_stream_position = -1;  // set again only when this refill ends well
    }

    // The previous refill's overshoot goes first, so decoding starts after it.
    std::memcpy(work, r.carry_buffer.get(), static_cast<std::size_t>(r.carry_count));
    std::int64_t a = r.carry_count;
    std::int64_t sum = 0;
    // A loop whose pass yields nothing would wrap forever; such a pass ends in silence.
    bool data_since_wrap = true;
    while (a < h) {
        // Silence left from a negative start comes before any decoded data.
        if (r.silence_padding > 0) {
            const std::int64_t n = std::min(r.silence_padding, h - a);
            std::memset(work + a, silence_byte(r), static_cast<std::size_t>(n));
            r.silence_padding -= n;
            a += n;
            sum += n;
            continue;
        }
        // The end position in bytes from time 0, e.g. 2000 ms at 176400 bytes per second gives
        // 352800.
        const std::int64_t end_bytes = static_cast<std::int64_t>(r.end_position) * r.bytes_per_second / 1000;
        std::int64_t request = decode_request_bytes;
        // Near the end the request shrinks to what is left, in whole frames, so decoding stops at
        // the end position; at or past it the request is 0.
        if (r.produced_bytes + sum + decode_request_bytes >= end_bytes) {
            request = end_bytes - (r.produced_bytes + sum);
            request = std::max<std::int64_t>(request - request % block, 0);
        }
        std::int64_t result = 0;
        if (ogg) {
            // An Ogg request under the minimum reads nothing, so result stays 0 and the pass ends.
            if (request >= smallest_ogg_request) {
                int link = 0;
                // ov_read may return fewer bytes than asked; the loop keeps asking until the half
                // is full.
                const long got = ov_read(stream->file(), reinterpret_cast<char*>(work + a),
                                         static_cast<int>(request), 0, 2, 1, &link);
                if (got < 0) {
                    // The work buffer is dropped on a decode error, so any later refill stops with
                    // sound_no_buffer.
                    r.work_buffer.reset();
                    return ogg_read_error(got);
                }
                result = got;
            }
        } else {
            result = copy_wav(r, work + a, request);
        }
        a += result;
        sum += result;
        if (result != 0) {
            data_since_wrap = true;
            continue;
        }

        // The end point of a pass.
        if (r.decoder_loop_count == 1 || !data_since_wrap) {
            // On the last pass, or when nothing came since the last wrap, the rest of the half is
            // silence and the refill ends.
            std::memset(work + a, silence_byte(r), static_cast<std::size_t>(h - a));
            a = h;
            break;
        }
        // A count of 0 is never lowered and loops without limit; above 1 each wrap uses one.
        if (r.decoder_loop_count > 1) --r.decoder_loop_count;
        // The loop start is corrected before the position tracker is told about it, so that
        // the tracker restarts its count where the decoder really restarts.
        if (r.loop_start >= r.end_position) r.loop_start = 0;
        // The wrap is recorded as a pending loop end and start for the position tracker.
        r.pending_loop_end = r.end_position;
        r.pending_loop_start = r.loop_start;
        if (ogg) {
            const int result_of_seek = seek_ogg(r, stream->file(), r.loop_start);
            if (result_of_seek != 0) return result_of_seek;
        } else {
            seek_wav(r, r.loop_start);
        }
        // sum restarts because seek_common has set produced_bytes to the loop start.
        sum = 0;
        data_since_wrap = false;
    }

    r.produced_bytes += sum;
    if (ogg) {
        r.decoder_position = ov_pcm_tell(stream->file());
        r.kept_stream_position = r.decoder_position;
    }
    // What went past the half is carried, e.g. a at h + 1200 leaves 1200 bytes for the next
    // refill.
    r.carry_count = static_cast<std::int32_t>(a - h);
    std::memcpy(r.carry_buffer.get(), work + h, static_cast<std::size_t>(r.carry_count));

    host::BufferLock regions;
    // The locked range may come back in two regions; they are filled from the work buffer in
    // order.
    if (!mixer.lock(r.buffer, static_cast<std::uint32_t>(r.write_offset), static_cast<std::uint32_t>(h), regions)) {
        return sound_buffer_lock_failed;
    }
    std::memcpy(regions.first, work, regions.first_bytes);
    if (regions.second_bytes != 0) std::memcpy(regions.second, work + regions.first_bytes, regions.second_bytes);
    mixer.unlock(r.buffer, regions);
    return 0;
}

int fill_first_half(SoundRecord& r, host::Mixer& mixer) {
    // Write offset 0 and half 1 name the first half.
    r.write_offset = 0;
    r.half = 1;
    return fill_half(r, mixer);
}

void release_sound_buffers(SoundRecord& r, host::Mixer& mixer) {
    if (r.buffer != 0) {
        // The device buffer is stopped before it is released.
        mixer.stop(r.buffer);
        mixer.release_buffer(r.buffer);
    }
    r.buffer = 0;
    r.buffer_bytes = 0;
    r.work_buffer.reset();
    r.carry_buffer.reset();
}

void release_sound_file(SoundRecord& r) {
    // The kept decoder reads the file data, so it goes before the data is cleared.
    r.kept_stream.reset();
    r.file_data = {};
    r.holds_file_data = false;
    r.wav_data_offset = 0;
    r.wav_data_size = 0;
}

}  // namespace nv
