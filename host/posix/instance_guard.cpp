// Single-instance guards with lock files and a Unix socket, shared by every host.
//
// The start-up guard ("nerivo1") serialises the instance checks of engines starting at the
// same moment. The game's guard is a lock file named from the instance key, held for the whole
// run; beside it a socket takes "raise" from a later start of the same game. All of them live
// in the user's private run-time folder and are removed when their holder lets them go.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "host/host.h"
#include "host/posix/private_folder.h"
#include "host/posix/raise_socket.h"

namespace nv::host {

namespace {

// 64-bit FNV-1a of the instance key: the key is a path, too long for a socket name.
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

const std::string startup_lock_name = "nerivo1.lock";

}  // namespace

struct Host::InstanceGuards {
    std::string folder;
    int folder_fd = -1;
    int startup_fd = -1;
    int game_fd = -1;
    std::string game_lock_name;
    std::optional<posix::RaiseListener> listener;
    // In background script mode a paused game drains events on the script thread as well.
    std::mutex listener_lock;

    bool open_folder(std::string& error) {
        if (folder_fd >= 0) return true;
        folder = posix::runtime_folder_path();
        folder_fd = posix::open_private_folder(folder, error);
        return folder_fd >= 0;
    }

    void drop_game_lock() {
        if (game_fd < 0) return;
        posix::drop_lock_file(folder_fd, game_lock_name, game_fd);
        game_fd = -1;
    }

    ~InstanceGuards() {
        listener.reset();
        drop_game_lock();
        if (startup_fd >= 0) posix::drop_lock_file(folder_fd, startup_lock_name, startup_fd);
        if (folder_fd >= 0) ::close(folder_fd);
    }
};

Host::Host() : guards_(std::make_unique<InstanceGuards>()) {}
Host::~Host() = default;

bool Host::claim_startup_guard(std::string& error) {
    if (guards_->startup_fd >= 0) return true;
    if (!guards_->open_folder(error)) return false;
    // The guard is held only for the few instance checks of a start; waiting briefly for it
    // lets two games started at the same moment both come up.
    for (int attempt = 0; attempt < 300; ++attempt) {
        switch (posix::take_lock_file(guards_->folder_fd, guards_->folder, startup_lock_name,
                                      guards_->startup_fd, error)) {
        case posix::LockResult::taken:
            return true;
        case posix::LockResult::failed:
            return false;
        case posix::LockResult::held_elsewhere:
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            break;
        }
    }
    error = "another start of nerivo has held " + guards_->folder + "/" + startup_lock_name +
            " for 3 seconds; try again";
    return false;
}

void Host::release_startup_guard() {
    if (guards_->startup_fd < 0) return;
    posix::drop_lock_file(guards_->folder_fd, startup_lock_name, guards_->startup_fd);
    guards_->startup_fd = -1;
}

InstanceClaim Host::claim_instance(std::string_view instance_key, std::string& error) {
    if (!guards_->open_folder(error)) return InstanceClaim::failed;
    InstanceGuards& g = *guards_;
    const std::string stem = key_file_stem(instance_key);
    const std::string socket_path = g.folder + "/" + stem + ".sock";
    g.game_lock_name = stem + ".lock";
    switch (posix::take_lock_file(g.folder_fd, g.folder, g.game_lock_name, g.game_fd, error)) {
    case posix::LockResult::failed:
        return InstanceClaim::failed;
    case posix::LockResult::held_elsewhere:
        return posix::send_raise_request(socket_path) == posix::RaiseAnswer::delivered
                   ? InstanceClaim::already_running
                   : InstanceClaim::not_answering;
    case posix::LockResult::taken:
        break;
    }

    // A socket is left behind by a process that died, or is served by a running copy whose lock
    // file was removed under it: only one that nobody answers on is replaced.
    struct stat st{};
    if (::lstat(socket_path.c_str(), &st) == 0) {
        if (!posix::is_own_socket(socket_path)) {
            g.drop_game_lock();
            error = socket_path + " is not a socket of yours; remove it";
            return InstanceClaim::failed;
        }
        if (posix::send_raise_request(socket_path) == posix::RaiseAnswer::delivered) {
            g.drop_game_lock();
            return InstanceClaim::already_running;
        }
        ::unlink(socket_path.c_str());
    }
    g.listener.emplace();
    if (!g.listener->open(socket_path, error)) {
        g.listener.reset();
        g.drop_game_lock();
        return InstanceClaim::failed;
    }
    return InstanceClaim::acquired;
}

bool Host::take_raise_request() {
    // The thread that finds the socket busy leaves it to the other one rather than wait.
    std::unique_lock<std::mutex> serving(guards_->listener_lock, std::try_to_lock);
    return serving.owns_lock() && guards_->listener && guards_->listener->take_request();
}

}  // namespace nv::host
