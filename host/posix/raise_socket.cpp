/*
 * Serves and sends one fixed request over a Unix stream socket. The listener binds a non-blocking
 * socket at a path and records the socket file's device and inode. take_request is polled
 * repeatedly: it first finishes partly read connections, then accepts new ones, and closes each
 * connection once its request is complete, wrong, late or ended. The limits on time per frame
 * window, accepts per second and pending connections live in the listener's fields across calls.
 * The sender connects, writes the request without its NUL and closes.
 */
#include "host/posix/raise_socket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "host/posix/private_folder.h"

namespace nv::host::posix {

namespace {

constexpr std::size_t request_size = sizeof raise_request - 1;

// False when the path and its NUL do not fit in sun_path; a path exactly sizeof sun_path long is
// refused, as it would leave no room for the terminator.
bool fill_socket_address(sockaddr_un& addr, const std::string& path) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

}  // namespace

// Pending connections are closed even if the listener never opened; the socket file is removed
// only while it is still the file bind made, matched by device and inode.
RaiseListener::~RaiseListener() {
    for (const Unfinished& c : unfinished_) ::close(c.fd);
    if (fd_ < 0) return;
    ::close(fd_);
    // Another start may have put its own socket at this name; only ours goes.
    struct stat st{};
    if (::lstat(path_.c_str(), &st) == 0 && st.st_dev == bound_dev_ && st.st_ino == bound_ino_) {
        ::unlink(path_.c_str());
    }
}

bool RaiseListener::open(const std::string& path, std::string& error) {
    sockaddr_un addr;
    if (!fill_socket_address(addr, path)) {
        error = "the socket path " + path + " is too long for a socket (set XDG_RUNTIME_DIR or TMPDIR to a shorter folder)";
        return false;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::string("cannot make a socket: ") + std::strerror(errno);
        return false;
    }
    struct stat st{};
    // lstat right after bind records the file this socket created, so the destructor can tell it
    // from one put there later; any failure closes the new descriptor and leaves the listener
    // unopened.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 8) != 0 ||
        ::lstat(path.c_str(), &st) != 0) {
        error = "cannot listen on " + path + ": " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    fd_ = fd;
    path_ = path;
    bound_dev_ = st.st_dev;
    bound_ino_ = st.st_ino;
    return true;
}

bool RaiseListener::from_this_user(int fd) const {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}

RaiseListener::Progress RaiseListener::read_request(Unfinished& c) {
    // One byte more than the request tells a longer message from the request itself.
    char buf[request_size + 1];
    // Asks for the bytes still missing plus one, so a surplus byte in the same read pushes the
    // total past the request. Example: after "rai" matched is 3, so up to 4 bytes are read; "se\n"
    // reaches 6 and completes, "se\nx" reaches 7 and is dropped.
    const ssize_t n = ::recv(c.fd, buf, sizeof buf - c.matched, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return Progress::waiting;
    if (n <= 0) return Progress::dropped;  // ended before the whole request, or failed
    const auto got = static_cast<std::size_t>(n);
    if (c.matched + got > request_size || std::memcmp(buf, raise_request + c.matched, got) != 0) {
        return Progress::dropped;
    }
    c.matched += got;
    return c.matched == request_size ? Progress::complete : Progress::waiting;
}

bool RaiseListener::take_request() {
    if (fd_ < 0) return false;
    const Clock::time_point start = Clock::now();
    if (start - window_start_ >= frame_window) {
        window_start_ = start;
        spent_ = {};
    }
    if (spent_ >= frame_budget) return false;
    if (start - second_start_ >= std::chrono::seconds(1)) {
        second_start_ = start;
        accepted_this_second_ = 0;
    }
    // Counts time already spent earlier in this window. Example: with 700 µs spent, this call may
    // keep accepting for only about 300 µs more.
    const auto within_budget = [&] { return Clock::now() - start + spent_ < frame_budget; };

    bool requested = false;
    // Pending connections are read first, with no budget check, at most max_unfinished of them;
    // one still waiting past request_deadline is dropped, and erasing does not advance i.
    for (std::size_t i = 0; i < unfinished_.size();) {
        Unfinished& c = unfinished_[i];
        Progress p = read_request(c);
        if (p == Progress::waiting && start - c.accepted >= request_deadline) p = Progress::dropped;
        if (p == Progress::waiting) {
            ++i;
            continue;
        }
        requested = requested || p == Progress::complete;
        ::close(c.fd);
        unfinished_.erase(unfinished_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // Stops at the first of: four pending, twenty accepts this second, the budget used, or an
    // empty queue, where accept4 fails because the socket is non-blocking.
    while (unfinished_.size() < max_unfinished && accepted_this_second_ < connections_per_second &&
           within_budget()) {
        const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) break;
        ++accepted_this_second_;
        if (!from_this_user(fd)) {
            ::close(fd);
            continue;
        }
        Unfinished c{fd, start, 0};
        const Progress p = read_request(c);
        if (p == Progress::waiting) {
            unfinished_.push_back(c);
            continue;
        }
        requested = requested || p == Progress::complete;
        ::close(fd);
    }
    spent_ += Clock::now() - start;
    return requested;
}

RaiseAnswer send_raise_request(const std::string& path) {
    sockaddr_un addr;
    if (!is_own_socket(path) || !fill_socket_address(addr, path)) return RaiseAnswer::nobody;
    // The running game takes a few connections a frame; when its queue is full a blocking
    // connect would wait for it, so this one retries for a while instead.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) return RaiseAnswer::nobody;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            const bool sent = ::send(fd, raise_request, request_size, MSG_NOSIGNAL) ==
                              static_cast<ssize_t>(request_size);
            ::close(fd);
            return sent ? RaiseAnswer::delivered : RaiseAnswer::nobody;
        }
        // Only EAGAIN, which a non-blocking Unix connect returns when the listener's queue is
        // full, and EINTR are retried: 100 tries 10 ms apart, about a second. Any other failure,
        // such as a refusal from a stale socket, means nobody.
        const int e = errno;
        ::close(fd);
        if (e != EAGAIN && e != EINTR) return RaiseAnswer::nobody;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return RaiseAnswer::nobody;
}

}  // namespace nv::host::posix
