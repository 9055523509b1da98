/*
 * Mixes PCM buffers, kept by id, into 16-bit stereo output. One mutex guards the buffer map and
 * every buffer field; each control method and mix take it, so a mix pass sees a change either
 * entirely or not at all. Callers fill a buffer through lock, which copies the range into a
 * staging area, and unlock, which copies it back into the ring. Each buffer has its own read
 * position in frames plus a 32-bit fraction. Its volume and pan, in hundredths of a decibel, are
 * kept as 16.16 gains. An optional frequency makes mix_buffer resample it to the device rate.
 */
#include "host/mixer/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace nv::host {

struct Mixer::Buffer {
    PcmFormat format;
    std::unique_ptr<std::uint8_t[]> bytes;
    // A whole number of frames: frames is size / block_align and is at least 1, since
    // create_buffer refuses zero bytes.
    std::uint32_t size = 0;
    std::uint32_t frames = 0;
    // Kept between silence_db and 0 by set_volume; pan is kept between -10000 and 10000 by
    // set_pan.
    int volume = 0;
    int pan = 0;
    int frequency = 0;            // 0: the format's own rate
    bool playing = false;
    bool looping = false;
    std::uint32_t cursor = 0;     // frame the mixer reads next
    std::uint32_t fraction = 0;   // position between that frame and the next, of 2^32
    // 16.16 fixed point; 0x10000 is unity, the gain for volume 0 and pan 0.
    std::int32_t left_gain = 0x10000;
    std::int32_t right_gain = 0x10000;
    // A locked range is written here and copied into the ring on unlock, so the sound thread
    // never writes memory that the mixer may be reading.
    std::unique_ptr<std::uint8_t[]> staging;
    bool locked = false;
    // The range unlock copies back, recorded at lock time.
    std::uint32_t locked_offset = 0;
    std::uint32_t locked_bytes = 0;

    void update_gains() {
        // A positive pan turns the left channel down, a negative one the right channel.
        const int left_db = volume - std::max(pan, 0);
        // A volume of -500 with a pan of 300 gives -800 on the left and -500 on the right.
        const int right_db = volume - std::max(-pan, 0);
        left_gain = gain_of_hundredths_db(left_db);
        right_gain = gain_of_hundredths_db(right_db);
    }

    // One frame as 16-bit left and right values.
    void read_frame(std::uint32_t frame, std::int32_t& left, std::int32_t& right) const {
        // The cast to size_t makes the offset product in 64-bit size_t rather than 32-bit, on
        // 64-bit targets.
        const std::uint8_t* p = bytes.get() + static_cast<std::size_t>(frame) * format.block_align();
        if (format.bits == 8) {
            // 8-bit samples are unsigned around 128, so 0xFF maps to 32512 and 0x00 to -32768.
            // Mono copies left into right.
            left = (static_cast<std::int32_t>(p[0]) - 128) * 256;
            right = format.channels == 2 ? (static_cast<std::int32_t>(p[1]) - 128) * 256 : left;
        } else {
            // 16-bit samples are little-endian, and the int16_t cast restores the sign.
            left = static_cast<std::int16_t>(p[0] | (p[1] << 8));
            right = format.channels == 2 ? static_cast<std::int16_t>(p[2] | (p[3] << 8)) : left;
        }
    }
};

std::int32_t gain_of_hundredths_db(int hundredths_db) {
    if (hundredths_db <= Mixer::silence_db) return 0;
    if (hundredths_db >= 0) return 0x10000;
    // A value of -600 gives 65536 times 10 to the power -0.3, which rounds to 32846, about half.
    return static_cast<std::int32_t>(std::lround(65536.0 * std::pow(10.0, hundredths_db / 2000.0)));
}

// A non-positive rate falls back to 44100, so the step division in mix_buffer never divides by
// zero.
Mixer::Mixer(int device_rate) : device_rate_(device_rate > 0 ? device_rate : 44100) {}
Mixer::~Mixer() = default;

bool Mixer::accepts(const PcmFormat& format) {
    return (format.channels == 1 || format.channels == 2) && (format.bits == 8 || format.bits == 16) &&
           format.sample_rate >= min_frequency && format.sample_rate <= max_frequency;
}

Mixer::Buffer* Mixer::find(BufferId id) {
    const auto it = buffers_.find(id);
    return it == buffers_.end() ? nullptr : it->second.get();
}

BufferId Mixer::create_buffer(const PcmFormat& format, std::uint32_t bytes) {
    if (!accepts(format) || bytes == 0 || bytes > max_buffer_bytes) return 0;
    const auto block = static_cast<std::uint32_t>(format.block_align());
    // Partial frames are refused: with 16-bit stereo (block 4), 1002 bytes returns 0.
    if (bytes % block != 0) return 0;
    auto buffer = std::make_unique<Buffer>();
    // With nothrow, a failed allocation returns 0 instead of throwing.
    buffer->bytes.reset(new (std::nothrow) std::uint8_t[bytes]);
    if (!buffer->bytes) return 0;
    // Filled with silence: 0x80 for unsigned 8-bit samples, 0 for 16-bit.
    std::memset(buffer->bytes.get(), format.bits == 8 ? 0x80 : 0, bytes);
    buffer->format = format;
    buffer->size = bytes;
    buffer->frames = bytes / block;
    // Only the id and the insertion happen under the mutex; the allocation is done before it is
    // taken.
    std::lock_guard<std::mutex> guard(mutex_);
    const BufferId id = next_id_++;
    // 0 is the failure id, so the counter skips it when it wraps.
    if (next_id_ == 0) next_id_ = 1;
    buffers_[id] = std::move(buffer);
    return id;
}

void Mixer::release_buffer(BufferId id) {
    std::unique_ptr<Buffer> released;  // freed after the lock is dropped
    std::lock_guard<std::mutex> guard(mutex_);
    const auto it = buffers_.find(id);
    if (it == buffers_.end()) return;
    released = std::move(it->second);
    buffers_.erase(it);
}

bool Mixer::lock(BufferId id, std::uint32_t offset, std::uint32_t bytes, BufferLock& regions) {
    std::lock_guard<std::mutex> guard(mutex_);
    Buffer* b = find(id);
    // A second lock before unlock is refused, as is a range longer than the whole buffer.
    if (b == nullptr || b->locked || offset >= b->size || bytes == 0 || bytes > b->size) return false;
    if (!b->staging) {
        // The staging area is allocated once, at full size, and reused by later locks.
        b->staging.reset(new (std::nothrow) std::uint8_t[b->size]);
        if (!b->staging) return false;
    }
    // The caller sees the current contents and may change any part of them.
    const std::uint32_t first = std::min(bytes, b->size - offset);
    std::memcpy(b->staging.get(), b->bytes.get() + offset, first);
    std::memcpy(b->staging.get() + first, b->bytes.get(), bytes - first);
    b->locked = true;
    b->locked_offset = offset;
    b->locked_bytes = bytes;
    regions.first = b->staging.get();
    regions.first_bytes = first;
    regions.second_bytes = bytes - first;
    regions.second = regions.second_bytes != 0 ? b->staging.get() + first : nullptr;
    return true;
}

bool Mixer::unlock(BufferId id, const BufferLock& regions) {
    std::lock_guard<std::mutex> guard(mutex_);
    Buffer* b = find(id);
    // The regions must start at this buffer's staging area and cover the locked length; if they do
    // not, the buffer stays locked.
    if (b == nullptr || !b->locked || regions.first != b->staging.get() ||
        regions.first_bytes + regions.second_bytes != b->locked_bytes) {
        return false;
    }
    std::memcpy(b->bytes.get() + b->locked_offset, b->staging.get(), regions.first_bytes);
    // The part after the wrap goes back to the start of the ring, mirroring lock.
    std::memcpy(b->bytes.get(), b->staging.get() + regions.first_bytes, regions.second_bytes);
    b->locked = false;
    return true;
}

bool Mixer::write(BufferId id, std::uint32_t offset, const void* data, std::uint32_t bytes) {
    BufferLock regions;
    // The mutex is released between lock and unlock, but the locked flag keeps any other lock out
    // meanwhile.
    if (!lock(id, offset, bytes, regions)) return false;
    const auto* source = static_cast<const std::uint8_t*>(data);
    std::memcpy(regions.first, source, regions.first_bytes);
    if (regions.second_bytes != 0) std::memcpy(regions.second, source + regions.first_bytes, regions.second_bytes);
    return unlock(id, regions);
}

bool Mixer::set_volume(BufferId id, int hundredths_db) {
    std::lock_guard<std::mutex> guard(mutex_);
    Buffer* b = find(id);
    if (b == nullptr || hundredths_db < silence_db || hundredths_db > 0) return false;
    b->volume = hundredths_db;
    b->update_gains();
    return true;
}

bool Mixer::set_pan(BufferId id, int pan) {
    std::lock_guard<std::mutex> guard(mutex_);
    Buffer* b = find(id);
    if (b == nullptr || pan < -10000 || pan > 10000) return false;
    b->pan = pan;
    b->update_gains();
    return true;
}

bool Mixer::set_frequency(BufferId id, int hz) {
    std::lock_guard<std::mutex> guard(mutex_);
    Buffer* b = find(id);
    // 0 returns the buffer to its format's own rate.
    if (b == nullptr || (hz != 0 && (hz < min_frequency || hz > max_frequency))) return false;
    b->frequency = hz;
    return true;
}

bool Mixer::volume(BufferId id, int& hundredths_db) {
    std::lock_guard<std::mutex> guard(mutex_);
    const Buffer* b = find(id);
    if (b == nullptr) return false;
    hundredths_db = b->volume;
    return true;
}

bool Mixer::pan(BufferId id, int& pan) {
    std::lock_guard<std::mutex> guard(mutex_);
    const Buffer* b = find(id);
    if (b == nullptr) return false;
    pan = b->pan;
    return true;
}

bool Mixer::frequency(BufferId id, int& hz) {
    std::lock_guard<std::mutex> guard(mutex_);
    const Buffer* b = find(id);
    if (b == nullptr) return false;
    // Reports the rate in effect, so 0 reads back as the format's rate.
    hz = b->frequency != 0 ? b->frequency : b->format.sample_rate;
    return true;
}

bool Mixer::play(BufferId id, bool looping) {
    std::lock_guard<std::mutex> guard(mutex_);
    Buffer* b = find(id);
    if (b == nullptr) return false;
    // The cursor is left alone: play resumes where stop left it, or at frame 0 after a non-looping
    // buffer ran out.
    b->playing = true;
    b->looping = looping;
    return true;
}

bool Mixer::stop(BufferId id) {
    std::lock_guard<std::mutex> guard(mutex_);
    Buffer* b = find(id);
    if (b == nullptr) return false;
    b->playing = false;
    return true;
}

bool Mixer::is_playing(BufferId id) {
    std::lock_guard<std::mutex> guard(mutex_);
    const Buffer* b = find(id);
    return b != nullptr && b->playing;
}

bool Mixer::position(BufferId id, std::uint32_t& play_cursor, std::uint32_t& write_cursor) {
    std::lock_guard<std::mutex> guard(mutex_);
    const Buffer* b = find(id);
    if (b == nullptr) return false;
    const auto block = static_cast<std::uint32_t>(b->format.block_align());
    play_cursor = b->cursor * block;
    // Both are byte offsets; the write cursor is one frame ahead and wraps to 0 from the last
    // frame.
    write_cursor = (b->cursor + 1) % b->frames * block;
    return true;
}

std::size_t Mixer::buffer_count() {
    std::lock_guard<std::mutex> guard(mutex_);
    return buffers_.size();
}

// Resamples by linear interpolation between neighbouring frames: the cursor advances by
// frequency / device rate frames per output frame, in 32.32 fixed point.
void Mixer::mix_buffer(Buffer& b, std::int32_t* sum, std::size_t frames) {
    const int rate = b.frequency != 0 ? b.frequency : b.format.sample_rate;
    // A buffer at 22050 Hz on a 44100 Hz device gives a whole step of 0 and a fraction step of
    // 0x80000000, half a frame. Equal rates give exactly one frame.
    const std::uint64_t step = (static_cast<std::uint64_t>(rate) << 32) / static_cast<std::uint64_t>(device_rate_);
    const std::uint32_t whole_step = static_cast<std::uint32_t>(step >> 32);
    const auto fraction_step = static_cast<std::uint32_t>(step);
    for (std::size_t i = 0; i < frames; ++i) {
        std::int32_t l0, r0, l1, r1;
        b.read_frame(b.cursor, l0, r0);
        std::uint32_t next = b.cursor + 1;
        // At the last frame the partner frame is 0 when looping, else the last frame again, which
        // holds it flat.
        if (next == b.frames) next = b.looping ? 0 : b.cursor;
        b.read_frame(next, l1, r1);
        const std::int64_t t = b.fraction;
        // t is the fraction out of 2^32; the 64-bit product shifted right by 32 scales the
        // difference by that fraction.
        const auto left = static_cast<std::int32_t>(l0 + (((l1 - l0) * t) >> 32));
        const auto right = static_cast<std::int32_t>(r0 + (((r1 - r0) * t) >> 32));
        // Gains are 16.16, so the product is shifted right by 16.
        sum[2 * i] += static_cast<std::int32_t>((static_cast<std::int64_t>(left) * b.left_gain) >> 16);
        sum[2 * i + 1] += static_cast<std::int32_t>((static_cast<std::int64_t>(right) * b.right_gain) >> 16);

        const std::uint64_t advanced = static_cast<std::uint64_t>(b.fraction) + fraction_step;
        b.fraction = static_cast<std::uint32_t>(advanced);
        std::uint64_t cursor = static_cast<std::uint64_t>(b.cursor) + whole_step + (advanced >> 32);
        if (cursor >= b.frames) {
            // A non-looping buffer that runs out stops and rewinds. The rest of this call's output
            // gets nothing from it.
            if (!b.looping) {
                b.playing = false;
                b.cursor = 0;
                b.fraction = 0;
                return;
            }
            // A looping buffer wraps modulo its length, even when a step jumps past the end.
            cursor %= b.frames;
        }
        b.cursor = static_cast<std::uint32_t>(cursor);
    }
}

void Mixer::mix(std::int16_t* out, std::size_t frames) {
    std::lock_guard<std::mutex> guard(mutex_);
    // out holds frames * 2 interleaved samples. The sums are 32-bit so that buffers can add past
    // 16 bits before clamping.
    sum_.assign(frames * 2, 0);
    for (auto& entry : buffers_) {
        if (entry.second->playing) mix_buffer(*entry.second, sum_.data(), frames);
    }
    for (std::size_t i = 0; i < frames * 2; ++i) {
        // Two full-scale sums of 30000 make 60000, which clamps to 32767.
        out[i] = static_cast<std::int16_t>(std::clamp(sum_[i], -32768, 32767));
    }
}

}  // namespace nv::host
