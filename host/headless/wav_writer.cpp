/*
 * Streams PCM samples into a WAV file. `open` writes a 44-byte header whose sizes are zero, and
 * the appends write data while counting its bytes. `finish` then seeks back, rewrites the header
 * with the real sizes and closes the file. `failed_` latches the first write error: after that,
 * appends do nothing and `finish` reports false. The destructor calls `finish`, so a file left
 * open still gets its sizes.
 */
#include "host/headless/wav_writer.h"

#include <cerrno>
#include <cstring>

namespace nv::host {

namespace {

constexpr std::uint32_t header_bytes = 44;
// This caps the data so that the data size plus the header still fits the header's 32-bit size
// fields.
constexpr std::uint32_t max_data_bytes = 0xFFFFFFFFu - header_bytes;

// WAV fields are little-endian, so the low byte is written first.
void put16(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void put32(std::uint8_t* p, std::uint32_t v) {
    put16(p, v & 0xFFFF);
    put16(p + 2, v >> 16);
}

void make_header(std::uint8_t* h, int sample_rate, int channels, int bits, std::uint32_t data_bytes) {
    const auto rate = static_cast<std::uint32_t>(sample_rate);
    // Bytes per frame: 2 channels × 16 bits / 8 = 4.
    const auto block = static_cast<std::uint32_t>(channels * bits / 8);
    std::memcpy(h, "RIFF", 4);
    // The RIFF size counts everything after its own 8 bytes: 36 + data bytes.
    put32(h + 4, data_bytes + header_bytes - 8);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1);  // PCM
    put16(h + 22, static_cast<std::uint32_t>(channels));
    put32(h + 24, rate);
    // Byte rate: 44100 × 4 = 176400 for 16-bit stereo.
    put32(h + 28, rate * block);
    put16(h + 32, block);
    put16(h + 34, static_cast<std::uint32_t>(bits));
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, data_bytes);
}

}  // namespace

WavWriter::~WavWriter() { finish(); }

bool WavWriter::open(const std::string& path, int sample_rate, std::string& error, int channels, int bits) {
    // This closes any previous file first, so it gets its final header.
    finish();
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) {
        error = "cannot create \"" + path + "\": " + std::strerror(errno);
        return false;
    }
    std::uint8_t header[header_bytes];
    make_header(header, sample_rate, channels, bits, 0);
    data_bytes_ = 0;
    // A failed header write does not fail `open`. It sets `failed_`, so appends are skipped and
    // `finish` returns false.
    failed_ = std::fwrite(header, 1, header_bytes, file_) != header_bytes;
    sample_rate_ = sample_rate;
    channels_ = channels;
    bits_ = bits;
    return true;
}

void WavWriter::append(const std::int16_t* samples, std::size_t frames) {
    // Samples are little-endian in the file, as they are in memory on the hosts we build for.
    append_bytes(reinterpret_cast<const std::uint8_t*>(samples), frames * 4);
}

void WavWriter::append_bytes(const std::uint8_t* pcm, std::size_t bytes) {
    if (file_ == nullptr || failed_) return;
    const std::size_t block = static_cast<std::size_t>(channels_ * bits_ / 8);
    // Near the cap, only whole frames are kept. With 10 bytes of room and 4-byte frames, 8 bytes
    // are written and the rest is dropped.
    if (bytes > max_data_bytes - data_bytes_) bytes = (max_data_bytes - data_bytes_) / block * block;
    if (bytes == 0) return;
    if (std::fwrite(pcm, 1, bytes, file_) != bytes) failed_ = true;
    data_bytes_ += static_cast<std::uint32_t>(bytes);
}

bool WavWriter::finish() {
    // With no open file, this only repeats the last result, so a second call (such as the
    // destructor's) touches nothing.
    if (file_ == nullptr) return !failed_;
    std::uint8_t header[header_bytes];
    make_header(header, sample_rate_, channels_, bits_, data_bytes_);
    if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(header, 1, header_bytes, file_) != header_bytes) {
        failed_ = true;
    }
    // A failing close also counts, since buffered data is written out then.
    if (std::fclose(file_) != 0) failed_ = true;
    file_ = nullptr;
    return !failed_;
}

}  // namespace nv::host
