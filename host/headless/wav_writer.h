// Writes PCM to a WAV file as it is produced (interleaved S16 stereo unless told otherwise);
// the sizes in the header are filled in when the file is finished.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace nv::host {

class WavWriter {
public:
    WavWriter() = default;
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Creates the file with an empty data chunk; false with a message when it cannot.
    bool open(const std::string& path, int sample_rate, std::string& error, int channels = 2, int bits = 16);
    bool is_open() const { return file_ != nullptr; }
    // Appends frames of left, right pairs. A WAV file holds at most 4 GiB; frames past that
    // are dropped.
    void append(const std::int16_t* samples, std::size_t frames);
    // Appends PCM bytes in the file's own format, whole frames.
    void append_bytes(const std::uint8_t* pcm, std::size_t bytes);
    // Writes the final sizes and closes the file; false when a write failed.
    bool finish();

private:
    std::FILE* file_ = nullptr;
    std::uint32_t data_bytes_ = 0;
    int sample_rate_ = 0;
    int channels_ = 2;
    int bits_ = 16;
    bool failed_ = false;
};

}  // namespace nv::host
