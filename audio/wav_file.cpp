#include "audio/wav_file.h"

#include <algorithm>
#include <cstring>

namespace nv {

namespace {

constexpr std::size_t riff_header_bytes = 12;  // "RIFF", size, form type
constexpr std::size_t chunk_header_bytes = 8;  // id, size

std::uint32_t read32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t read16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

struct Chunk {
    std::size_t header = 0;  // offset of the chunk's id
    std::uint32_t size = 0;  // as declared
};

// The first chunk named `id` whose header lies within the file, searching from `from`. Chunks
// are padded to an even size.
bool find_chunk(const std::uint8_t* data, std::size_t size, std::size_t from, const char* id, Chunk& found) {
    std::size_t at = from;
    while (at <= size && size - at >= chunk_header_bytes) {
        const std::uint32_t chunk_size = read32(data + at + 4);
        if (std::memcmp(data + at, id, 4) == 0) {
            found.header = at;
            found.size = chunk_size;
            return true;
        }
        const std::uint64_t next = static_cast<std::uint64_t>(at) + chunk_header_bytes + chunk_size + (chunk_size & 1);
        if (next > size) return false;
        at = static_cast<std::size_t>(next);
    }
    return false;
}

}  // namespace

int parse_wav(const std::uint8_t* data, std::size_t size, WavLayout& layout) {
    if (data == nullptr || size == 0 || size > 0x7FFFFFFF) return wav_cannot_open;
    if (size < riff_header_bytes || std::memcmp(data, "RIFF", 4) != 0) return wav_not_riff;
    if (std::memcmp(data + 8, "WAVE", 4) != 0) return wav_not_wave;

    Chunk fmt;
    if (!find_chunk(data, size, riff_header_bytes, "fmt ", fmt)) return wav_no_format_chunk;
    // The fields are read from a zeroed copy, so a short chunk leaves the missing ones 0.
    std::uint8_t fields[18] = {};
    const std::size_t fmt_data = fmt.header + chunk_header_bytes;
    std::memcpy(fields, data + fmt_data, std::min<std::size_t>({sizeof fields, fmt.size, size - fmt_data}));

    // The data chunk is looked for after the format chunk, as the multimedia reader does.
    const std::uint64_t after_fmt = static_cast<std::uint64_t>(fmt_data) + fmt.size + (fmt.size & 1);
    Chunk samples;
    if (after_fmt > size || !find_chunk(data, size, static_cast<std::size_t>(after_fmt), "data", samples)) {
        return wav_no_data_chunk;
    }
    WaveFormat format;
    format.tag = read16(fields);
    if (format.tag != 1) return wav_not_pcm;
    if (fmt.size < 14) return wav_short_format_chunk;
    format.channels = read16(fields + 2);
    format.sample_rate = read32(fields + 4);
    format.bytes_per_second = read32(fields + 8);
    format.block_align = read16(fields + 12);
    format.bits = read16(fields + 14);

    layout.format = format;
    layout.data_offset = static_cast<std::uint32_t>(samples.header + chunk_header_bytes);
    layout.data_size = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(samples.size, size - layout.data_offset));
    return 0;
}

}  // namespace nv
