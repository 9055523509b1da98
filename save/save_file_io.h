// The file handling the save file reader and writer share: an owned descriptor, and reads at an
// offset that either get every byte asked for or say why not.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nv::save {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor() { close(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    // The error of closing, or 0: a write the disk refused may only show here.
    int close();

private:
    int fd_;
};

// Reads `size` bytes at `offset`. 0, or the error number; a file that ends first gives EIO.
int read_exactly(int fd, std::uint64_t offset, std::size_t size, std::uint8_t* out);

}  // namespace nv::save
