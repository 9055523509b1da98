/*
 * Keeps an owned descriptor that is closed at most once, returning its close error, and reads at
 * an offset with pread until every byte asked for has arrived.
 */
#include "save/save_file_io.h"

#include <unistd.h>

#include <cerrno>

namespace nv::save {

int FileDescriptor::close() {
    int error = 0;
    if (fd_ >= 0 && ::close(fd_) != 0) error = errno;
    fd_ = -1;
    return error;
}

int read_exactly(int fd, std::uint64_t offset, std::size_t size, std::uint8_t* out) {
    while (size > 0) {
        const ssize_t n = ::pread(fd, out, size, static_cast<off_t>(offset));
        // An interrupted read is retried; a read of 0 bytes means the file ended early.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return EIO;
        out += n;
        offset += static_cast<std::uint64_t>(n);
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

}  // namespace nv::save
