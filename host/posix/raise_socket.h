// The Unix socket on which a running game takes "come to the front" from a later start.
//
// The running side serves it from the main loop, so it must never hold the frame: connections
// are accepted and read without blocking, within a small share of each frame's time and a cap on
// connections per second, and anything but the one fixed request is dropped.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace nv::host::posix {

// The whole request, as a later start sends it.
inline constexpr char raise_request[] = "raise\n";

class RaiseListener {
public:
    using Clock = std::chrono::steady_clock;

    // Time the socket may take from the main loop in each window of a frame's length.
    static constexpr auto frame_window = std::chrono::milliseconds(16);
    static constexpr auto frame_budget = std::chrono::microseconds(1000);
    // Connections taken in one second; more wait in the system's queue or are refused there.
    static constexpr int connections_per_second = 20;
    // Connections that have not sent their request yet, and how long each may take to send it.
    static constexpr std::size_t max_unfinished = 4;
    static constexpr auto request_deadline = std::chrono::milliseconds(250);

    RaiseListener() = default;
    ~RaiseListener();
    RaiseListener(const RaiseListener&) = delete;
    RaiseListener& operator=(const RaiseListener&) = delete;

    // Binds and listens at `path` (no file may be there). False with a message when it cannot.
    bool open(const std::string& path, std::string& error);

    // True when a complete request came in since the last call. Never waits.
    bool take_request();

private:
    struct Unfinished {
        int fd;
        Clock::time_point accepted;
        std::size_t matched;  // bytes of the request received so far
    };
    enum class Progress { waiting, complete, dropped };

    Progress read_request(Unfinished& c);
    bool from_this_user(int fd) const;

    int fd_ = -1;
    std::string path_;
    dev_t bound_dev_ = 0;  // the socket file this listener made, so that only it is removed
    ino_t bound_ino_ = 0;
    std::vector<Unfinished> unfinished_;
    Clock::time_point window_start_{};
    Clock::duration spent_{};
    Clock::time_point second_start_{};
    int accepted_this_second_ = 0;
};

enum class RaiseAnswer {
    delivered,  // a running game took the request
    nobody,     // nothing listens there: the socket is stale or missing
};

// Sends the request to the socket at `path`, waiting at most about a second when the running
// game's queue is full. Only a socket of this user is used.
RaiseAnswer send_raise_request(const std::string& path);

}  // namespace nv::host::posix
