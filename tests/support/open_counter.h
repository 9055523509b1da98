// Counts how often a file is opened, by this process or any other (inotify), so that tests can
// check the work a routine does instead of timing it. Closes are watched too: inotify merges an
// event with the one before it when they are alike, and open and close alternate.
#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <cstddef>
#include <limits>
#include <string>

namespace nv::test {

class OpenCounter {
public:
    explicit OpenCounter(const std::string& path) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ >= 0) watch_ = ::inotify_add_watch(fd_, path.c_str(), IN_OPEN | IN_CLOSE);
    }
    ~OpenCounter() {
        if (fd_ >= 0) ::close(fd_);
    }
    OpenCounter(const OpenCounter&) = delete;
    OpenCounter& operator=(const OpenCounter&) = delete;

    bool watching() const { return fd_ >= 0 && watch_ >= 0; }

    // Opens since the last call; the largest count when so many came that the queue overflowed.
    std::size_t opens() {
        std::size_t count = 0;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0) return count;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if ((event->mask & IN_Q_OVERFLOW) != 0) return std::numeric_limits<std::size_t>::max();
                if ((event->mask & IN_OPEN) != 0) ++count;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    int fd_ = -1;
    int watch_ = -1;
};

}  // namespace nv::test
