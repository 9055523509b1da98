#include "tools/nvcom/source_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/nvcom/compiler.h"

namespace nv::nvcom {

namespace {

class OpenFile {
public:
    explicit OpenFile(int fd) : fd_(fd) {}
    ~OpenFile() { ::close(fd_); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

[[noreturn]] void unreadable(std::string reason) { throw UnreadableSource{std::move(reason)}; }

std::string too_large() {
    return "it holds more than " + std::to_string(max_source_bytes / (1024 * 1024)) +
           " MiB, the most a source file may hold";
}

}  // namespace

std::optional<std::string> read_source_file(const std::string& path) {
    // Without O_NONBLOCK, opening a pipe would wait for a writer that may never come.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
        unreadable(std::strerror(errno));
    }
    const OpenFile file(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) unreadable(std::strerror(errno));
    // A device or a pipe can give bytes without end or none at all.
    if (!S_ISREG(st.st_mode)) unreadable(S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file");
    if (static_cast<std::uint64_t>(st.st_size) > max_source_bytes) unreadable(too_large());
    std::string text(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    for (;;) {
        // Read one byte past the size seen, to notice a file that grew since.
        if (got == text.size()) {
            if (text.size() > max_source_bytes) unreadable(too_large());
            text.resize(text.size() + 4096);
        }
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) unreadable(std::strerror(errno));
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    if (text.size() > max_source_bytes) unreadable(too_large());
    return text;
}

}  // namespace nv::nvcom
