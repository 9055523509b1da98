// Single-instance guards with lock files and a Unix socket, shared by every host.
//
// The start-up guard ("nerivo1") serialises the instance checks of engines starting at the
// same moment. The project guard is a lock file named from the project key, held for the whole
// run; beside it a socket accepts "raise" from a later start of the same game.
#include "host/host.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace nv::host {

namespace {

std::string guard_folder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string dir;
    if (runtime != nullptr && runtime[0] == '/') {
        dir = std::string(runtime) + "/nerivo";
    } else {
        dir = "/tmp/nerivo-" + std::to_string(getuid());
    }
    ::mkdir(dir.c_str(), 0700);
    return dir;
}

// 64-bit FNV-1a of the project key: the key itself is a long path, too long for a socket name.
std::string key_file_stem(std::string_view key) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : key) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

int open_lock_file(const std::string& path) {
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
}

bool fill_socket_address(sockaddr_un& addr, const std::string& path) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

void send_raise_request(const std::string& socket_path) {
    sockaddr_un addr;
    if (!fill_socket_address(addr, socket_path)) return;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        static const char request[] = "raise\n";
        [[maybe_unused]] ssize_t n = ::write(fd, request, sizeof request - 1);
    }
    ::close(fd);
}

}  // namespace

struct Host::InstanceGuards {
    int startup_fd = -1;
    int project_fd = -1;
    int listen_fd = -1;
    std::string socket_path;

    ~InstanceGuards() {
        if (listen_fd >= 0) {
            ::close(listen_fd);
            ::unlink(socket_path.c_str());
        }
        if (project_fd >= 0) ::close(project_fd);
        if (startup_fd >= 0) ::close(startup_fd);
    }
};

Host::Host() : guards_(std::make_unique<InstanceGuards>()) {}
Host::~Host() = default;

bool Host::claim_startup_guard() {
    if (guards_->startup_fd >= 0) return true;
    int fd = open_lock_file(guard_folder() + "/nerivo1.lock");
    if (fd < 0) return false;
    // The guard is held only for the few instance checks of a start; waiting briefly for it
    // lets two games started at the same moment both come up.
    for (int attempt = 0; attempt < 300; ++attempt) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            guards_->startup_fd = fd;
            return true;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::close(fd);
    return false;
}

void Host::release_startup_guard() {
    if (guards_->startup_fd < 0) return;
    ::flock(guards_->startup_fd, LOCK_UN);
    ::close(guards_->startup_fd);
    guards_->startup_fd = -1;
}

InstanceClaim Host::claim_instance(std::string_view project_key) {
    const std::string stem = guard_folder() + "/" + key_file_stem(project_key);
    int fd = open_lock_file(stem + ".lock");
    if (fd < 0) return InstanceClaim::failed;
    const std::string socket_path = stem + ".sock";
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        send_raise_request(socket_path);
        return InstanceClaim::already_running;
    }
    guards_->project_fd = fd;

    // A socket left by a process that died is stale: the lock proves nobody serves it.
    ::unlink(socket_path.c_str());
    sockaddr_un addr;
    int listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listen_fd >= 0 && fill_socket_address(addr, socket_path) &&
        ::bind(listen_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::listen(listen_fd, 4) == 0) {
        guards_->listen_fd = listen_fd;
        guards_->socket_path = socket_path;
    } else if (listen_fd >= 0) {
        // Without the socket the game still runs; only the raise request is lost.
        ::close(listen_fd);
    }
    return InstanceClaim::acquired;
}

bool Host::take_raise_request() {
    if (guards_->listen_fd < 0) return false;
    bool raise = false;
    for (;;) {
        int fd = ::accept4(guards_->listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) break;
        // The peer writes its request at once and closes; a short wait covers the gap.
        timeval timeout{0, 100000};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        char buf[16] = {};
        ssize_t n = ::read(fd, buf, sizeof buf - 1);
        if (n >= 5 && std::strncmp(buf, "raise", 5) == 0) raise = true;
        ::close(fd);
    }
    return raise;
}

}  // namespace nv::host
