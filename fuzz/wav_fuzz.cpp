// WAV parsing, opening and refills over arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "audio/sound_decoder.h"
#include "audio/wav_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    nv::WavLayout layout;
    if (nv::parse_wav(data, size, layout) != 0) return 0;
    nv::host::Mixer mixer;
    nv::SoundRecord record;
    record.format = nv::SoundFormat::wav;
    record.file_data.assign(data, data + size);
    record.holds_file_data = true;
    if (nv::open_sound(record, mixer) == 0) {
        // Loop settings taken from the input's length, so that the corpus explores them too.
        record.loop_start = static_cast<std::int32_t>(size % 1500);
        record.end_position = static_cast<std::int32_t>(size % 2000);
        nv::seek_to_start(record, static_cast<std::int32_t>(size % 700) - 350);
        for (int i = 0; i < 3 && nv::fill_half(record, mixer) == 0; ++i) {
            record.write_offset = record.write_offset == 0 ? static_cast<std::int32_t>(nv::half_buffer_bytes(record)) : 0;
        }
        std::int16_t out[2 * 256];
        mixer.play(record.buffer, true);
        mixer.mix(out, 256);
    }
    nv::release_sound_buffers(record, mixer);
    return 0;
}
