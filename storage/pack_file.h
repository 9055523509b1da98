// An open pack archive: the archive file itself, or the executable with the archive appended.
// Positions are counted from the archive start. Each read opens its own file, so reads on
// different threads never share a handle. Everything is read with pread into the caller's
// memory, never through a mapping: a file that shrinks or changes while it is read (another
// program writing it, a removed disk) gives a short read or bytes that fail their check, not a
// signal.
#pragma once

#include <cstdint>
#include <string>

namespace nv {

struct Engine;

class PackFile {
public:
    PackFile() = default;
    ~PackFile();
    PackFile(const PackFile&) = delete;
    PackFile& operator=(const PackFile&) = delete;

    // Opens archive `archive` of the engine's list; false when it cannot be opened.
    bool open(const Engine& e, int archive);
    // Opens `host_path` with the archive starting `base` bytes into the file.
    bool open_path(const std::string& host_path, std::uint64_t base);

    // Bytes from the archive start to the end of the file.
    std::uint64_t length() const { return length_; }

    // Reads exactly `count` bytes at `position`; false when the file ends first.
    bool read_at(std::uint64_t position, void* out, std::size_t count) const;

private:
    int fd_ = -1;
    std::uint64_t base_ = 0;
    std::uint64_t length_ = 0;
};

// Where the archive starts in the file of archive entries (non-zero only in embedded mode).
std::uint64_t pack_base(const Engine& e);

}  // namespace nv
