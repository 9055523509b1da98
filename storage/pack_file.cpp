/*
 * Opens an archive's file read-only and reads byte ranges from it with pread, counting positions
 * from the archive start; open_path records that start and the remaining length, and read_at
 * checks each request against them.
 */
#include "storage/pack_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "engine/engine.h"

namespace nv {

PackFile::~PackFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::uint64_t pack_base(const Engine& e) {
    if (!e.process.embedded_mode) return 0;
    // For example, appended data at offset 4096 with a pack distance of 16 puts the archive start
    // at byte 4112 of the executable.
    return static_cast<std::uint64_t>(e.process.appended_data_offset) + e.process.pack_distance;
}

bool PackFile::open(const Engine& e, int archive) {
    if (archive < 0 || static_cast<std::size_t>(archive) >= e.storage.archives.size()) return false;
    return open_path(e.storage.archives[static_cast<std::size_t>(archive)].host_path, pack_base(e));
}

bool PackFile::open_path(const std::string& host_path, std::uint64_t base) {
    // Reopening releases the previous descriptor, so one PackFile holds at most one.
    if (fd_ >= 0) ::close(fd_);
    // Not blocking: a FIFO in the archive's place must not hang the open (it is refused below).
    fd_ = ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) return false;
    struct stat st{};
    // Refusing files shorter than `base` keeps the subtraction for length_ from wrapping.
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::uint64_t>(st.st_size) < base) {
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    base_ = base;
    length_ = static_cast<std::uint64_t>(st.st_size) - base;
    return true;
}

bool PackFile::read_at(std::uint64_t position, void* out, std::size_t count) const {
    // Written as a subtraction so position plus count cannot overflow: length 100, position 90,
    // count 20 leaves 10 bytes, fewer than 20, so false.
    if (fd_ < 0 || position > length_ || length_ - position < count) return false;
    auto* dst = static_cast<std::uint8_t*>(out);
    std::uint64_t at = base_ + position;
    while (count > 0) {
        const ssize_t n = ::pread(fd_, dst, count, static_cast<off_t>(at));
        // A signal interrupted the read before any byte arrived; the same range is asked again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;  // the file ended early: it shrank since it was opened
        dst += n;
        at += static_cast<std::uint64_t>(n);
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace nv
