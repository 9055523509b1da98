// Ogg Vorbis opening and refills through the memory callbacks over arbitrary bytes. Run it
// with the leak suppressions in fuzz/libvorbisfile.supp (a leak inside the library itself).
#include <cstddef>
#include <cstdint>

#include "audio/sound_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    nv::host::Mixer mixer;
    nv::SoundRecord record;
    record.format = nv::SoundFormat::ogg;
    record.file_data.assign(data, data + size);
    record.holds_file_data = true;
    if (nv::open_sound(record, mixer) == 0) {
        record.loop_start = static_cast<std::int32_t>(size % 1500);
        record.decoder_loop_count = static_cast<std::int32_t>(size % 3);
        if (nv::seek_to_start(record, static_cast<std::int32_t>(size % 700) - 350) == 0) {
            for (int i = 0; i < 2 && nv::fill_half(record, mixer) == 0; ++i) {
                record.write_offset = record.write_offset == 0 ? static_cast<std::int32_t>(nv::half_buffer_bytes(record)) : 0;
            }
        }
    }
    nv::release_sound_buffers(record, mixer);
    return 0;
}
