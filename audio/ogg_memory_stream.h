// An Ogg Vorbis stream decoded by libvorbisfile straight from a file held in memory.
//
// A refill goes on from the decoder the previous one left open (the sound record keeps it) when
// nothing moved the stream since; otherwise it opens the stream and seeks to the record's
// position, which gives the same samples.
#pragma once

#include <cstddef>
#include <cstdint>

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

namespace nv {

// What the memory callbacks read from.
struct OggMemorySource {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::int64_t* read_position = nullptr;  // kept by the owner between openings
};

// The libvorbisfile callbacks over an OggMemorySource. Seeking outside the data fails, and
// reading stops at its end.
ov_callbacks ogg_memory_callbacks();

class OggMemoryStream {
public:
    explicit OggMemoryStream(OggMemorySource source) : source_(source) {}
    ~OggMemoryStream() { close(); }
    OggMemoryStream(const OggMemoryStream&) = delete;
    OggMemoryStream& operator=(const OggMemoryStream&) = delete;

    // Sets the read position to 0 and opens; libvorbisfile's result (0 when open).
    int open();
    void close();
    bool is_open() const { return open_; }
    OggVorbis_File* file() { return &file_; }

private:
    OggMemorySource source_;
    OggVorbis_File file_{};
    bool open_ = false;
};

}  // namespace nv
