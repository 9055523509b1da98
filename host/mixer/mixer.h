// The mixer behind the sound device: secondary buffers mixed into one interleaved S16 stereo
// stream at the device rate.
//
// Each buffer is a ring of PCM bytes with a play cursor that the mixer advances as it mixes, the
// way a DirectSound secondary buffer behaves: the sound thread locks regions to refill them,
// sets volume, pan and frequency in DirectSound's units, starts and stops playback and reads
// the cursors. The device side (an SDL callback, or the headless host's virtual clock) calls
// mix(). One mutex guards every buffer, so both sides may run on different threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace nv::host {

// PCM layout of a buffer: 8-bit unsigned or 16-bit signed little-endian, mono or stereo.
struct PcmFormat {
    int channels = 2;
    int sample_rate = 44100;
    int bits = 16;

    int block_align() const { return channels * bits / 8; }
};

// The two regions of a locked range; the second is empty unless the range wraps.
struct BufferLock {
    std::uint8_t* first = nullptr;
    std::uint32_t first_bytes = 0;
    std::uint8_t* second = nullptr;
    std::uint32_t second_bytes = 0;
};

using BufferId = std::uint32_t;  // 0 is never a buffer

class Mixer {
public:
    static constexpr int min_frequency = 100;
    static constexpr int max_frequency = 200000;
    static constexpr std::uint32_t max_buffer_bytes = 0x0FFFFFFF;
    static constexpr int silence_db = -10000;  // hundredths of a decibel: inaudible

    explicit Mixer(int device_rate = 44100);
    ~Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    int device_rate() const { return device_rate_; }

    // True when a buffer of this format can be created: 1 or 2 channels, 8 or 16 bits, a rate
    // within the frequency range.
    static bool accepts(const PcmFormat& format);

    // A silent, stopped buffer with its cursor at 0; 0 when the format or size is refused (the
    // size must be a positive multiple of the block size).
    BufferId create_buffer(const PcmFormat& format, std::uint32_t bytes);
    void release_buffer(BufferId id);

    // Regions for writing `bytes` from `offset`; the second region continues at the start of
    // the ring when the range wraps. They hold the current contents and reach the ring when
    // unlocked with the same regions; the memory is valid until then. One lock at a time per
    // buffer.
    bool lock(BufferId id, std::uint32_t offset, std::uint32_t bytes, BufferLock& regions);
    bool unlock(BufferId id, const BufferLock& regions);
    // Lock, copy and unlock in one call.
    bool write(BufferId id, std::uint32_t offset, const void* data, std::uint32_t bytes);

    // Volume: hundredths of a decibel, -10000..0. Pan: -10000 (right channel silent) .. 0 ..
    // 10000 (left channel silent); the other channel is attenuated by |pan|. Frequency: the
    // rate the buffer is played at, min_frequency..max_frequency, or 0 for its own rate.
    bool set_volume(BufferId id, int hundredths_db);
    bool set_pan(BufferId id, int pan);
    bool set_frequency(BufferId id, int hz);
    bool volume(BufferId id, int& hundredths_db);
    bool pan(BufferId id, int& pan);
    bool frequency(BufferId id, int& hz);

    // Playback resumes from the play cursor; a buffer played without looping stops at its end
    // and its cursor returns to 0.
    bool play(BufferId id, bool looping);
    bool stop(BufferId id);
    bool is_playing(BufferId id);

    // The play cursor is the byte the mixer reads next; the write cursor is the first byte that
    // is safe to write: one frame further, since interpolation reads the next frame too.
    bool position(BufferId id, std::uint32_t& play_cursor, std::uint32_t& write_cursor);

    // Mixes `frames` frames of every playing buffer into `out` (interleaved left, right),
    // clipped to 16 bits, and advances their play cursors.
    void mix(std::int16_t* out, std::size_t frames);

    std::size_t buffer_count();

private:
    struct Buffer;
    Buffer* find(BufferId id);  // caller holds mutex_
    void mix_buffer(Buffer& buffer, std::int32_t* sum, std::size_t frames);

    const int device_rate_;
    std::mutex mutex_;
    std::map<BufferId, std::unique_ptr<Buffer>> buffers_;
    std::vector<std::int32_t> sum_;  // the mix before clipping, reused by every call
    BufferId next_id_ = 1;
};

// Linear gain (16.16 fixed point) of an attenuation in hundredths of a decibel; 0 at -10000
// or below.
std::int32_t gain_of_hundredths_db(int hundredths_db);

}  // namespace nv::host
