#include "storage/pack_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/engine.h"

namespace nv {

PackFile::~PackFile() {
    unmap();
    if (fd_ >= 0) ::close(fd_);
}

void PackFile::unmap() {
    if (mapped_ != nullptr) ::munmap(mapped_, mapped_length_);
    mapped_ = nullptr;
    mapped_length_ = 0;
}

std::span<const std::uint8_t> PackFile::map(std::uint64_t position, std::size_t count) {
    unmap();
    if (fd_ < 0 || count == 0 || position > length_ || length_ - position < count) return {};
    // Mappings start on a page boundary.
    const std::uint64_t page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    const std::uint64_t at = base_ + position;
    const std::uint64_t start = at - at % page;
    const std::size_t length = static_cast<std::size_t>(at - start) + count;
    void* p = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd_, static_cast<off_t>(start));
    if (p == MAP_FAILED) return {};
    ::madvise(p, length, MADV_SEQUENTIAL);
    mapped_ = p;
    mapped_length_ = length;
    return {static_cast<const std::uint8_t*>(p) + (at - start), count};
}

std::uint64_t pack_base(const Engine& e) {
    if (!e.process.embedded_mode) return 0;
    return static_cast<std::uint64_t>(e.process.appended_data_offset) + e.process.pack_distance;
}

bool PackFile::open(const Engine& e, int archive) {
    if (archive < 0 || static_cast<std::size_t>(archive) >= e.storage.archives.size()) return false;
    return open_path(e.storage.archives[static_cast<std::size_t>(archive)].host_path, pack_base(e));
}

bool PackFile::open_path(const std::string& host_path, std::uint64_t base) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return false;
    struct stat st{};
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
    if (fd_ < 0 || position > length_ || length_ - position < count) return false;
    auto* dst = static_cast<std::uint8_t*>(out);
    std::uint64_t at = base_ + position;
    while (count > 0) {
        const ssize_t n = ::pread(fd_, dst, count, static_cast<off_t>(at));
        if (n <= 0) return false;
        dst += n;
        at += static_cast<std::uint64_t>(n);
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace nv
