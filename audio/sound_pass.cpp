#include "audio/sound_pass.h"

#include "audio/sound_decoder.h"

namespace nv {

int decode_whole_pass(SoundRecord& r, host::Mixer& mixer, std::vector<std::uint8_t>& pcm) {
    r.decoder_loop_count = 1;
    reset_decoder_fields(r);
    r.write_offset = 0;
    const std::size_t start = pcm.size();
    // Halves are filled until a refill produces nothing new: the pass has ended and the rest of
    // that half is the silence after it.
    for (std::int64_t before = -1; r.produced_bytes != before;) {
        before = r.produced_bytes;
        const int result = fill_half(r, mixer);
        if (result != 0) return result;
        const std::uint32_t h = half_buffer_bytes(r);
        host::BufferLock regions;
        if (!mixer.lock(r.buffer, static_cast<std::uint32_t>(r.write_offset), h, regions)) return sound_buffer_lock_failed;
        pcm.insert(pcm.end(), regions.first, regions.first + regions.first_bytes);
        pcm.insert(pcm.end(), regions.second, regions.second + regions.second_bytes);
        mixer.unlock(r.buffer, regions);
        r.write_offset = r.write_offset == 0 ? static_cast<std::int32_t>(h) : 0;
    }
    pcm.resize(start + static_cast<std::size_t>(r.produced_bytes));
    return 0;
}

}  // namespace nv
