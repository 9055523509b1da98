/*
 * Finds the block appended to an executable. It reads the 12-byte trailer at the end of the file,
 * checks its magic and takes the offset, then reads the 12-byte block at that offset and checks
 * that it starts with "NVER". Each failed step returns what has been filled in so far: all
 * defaults before the trailer is read, and only `offset` when the block cannot be read.
 * make_appended_trailer builds the trailer this reader expects.
 */
#include "engine/appended_data.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace nv {

namespace {

std::uint32_t read_u32le(const unsigned char* p) {
    // The low byte comes first. p[3] is widened before the shift by 24 so its top bit cannot land
    // in a signed int. For example, bytes 00 10 00 00 give 4096.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Lets the unique_ptr close the file on every return path.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

AppendedData read_appended_data(const std::string& executable) {
    AppendedData data;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(executable.c_str(), "rb"));
    if (!file) return data;
    if (std::fseek(file.get(), 0, SEEK_END) != 0) return data;
    const long length = std::ftell(file.get());
    // A file shorter than the trailer cannot carry one.
    if (length < static_cast<long>(appended_trailer_size)) return data;

    unsigned char trailer[appended_trailer_size];
    if (std::fseek(file.get(), length - static_cast<long>(appended_trailer_size), SEEK_SET) != 0 ||
        std::fread(trailer, 1, sizeof trailer, file.get()) != sizeof trailer ||
        std::memcmp(trailer, appended_trailer_magic, sizeof appended_trailer_magic) != 0) {
        return data;
    }
    const std::uint32_t offset = read_u32le(trailer + 8);
    data.offset = offset;

    unsigned char block[appended_block_size];
    // An offset of 0, or a block that would run past the end, is rejected before any seek. For
    // example, with a length of 5000, an offset of 4990 needs bytes up to 5002 and fails.
    if (offset == 0 || static_cast<long>(offset) + static_cast<long>(appended_block_size) > length ||
        std::fseek(file.get(), offset, SEEK_SET) != 0 ||
        std::fread(block, 1, sizeof block, file.get()) != sizeof block ||
        std::memcmp(block, "NVER", 4) != 0) {
        return data;
    }
    data.pack_distance = read_u32le(block + 4);
    // Any nonzero flag value counts as a screen saver.
    data.screensaver = read_u32le(block + 8) != 0;
    // The block must lie inside the file, after the program image (offset 4 is never valid).
    data.embedded = offset != 4 && static_cast<long>(offset) != length;
    return data;
}

std::string make_appended_trailer(std::uint32_t offset) {
    std::string t(appended_trailer_magic, sizeof appended_trailer_magic);
    // The offset is written low byte first after the magic, where read_u32le(trailer + 8) reads it
    // back. For example, 0x1234 is written as 34 12 00 00.
    for (int i = 0; i < 4; ++i) t.push_back(static_cast<char>((offset >> (8 * i)) & 0xFF));
    return t;
}

}  // namespace nv
