#include "host/termination_signals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace nv::host {

namespace {

// Only lock-free atomics may be touched inside a signal handler.
std::atomic<int> caught{0};
std::atomic<bool> taken{false};
static_assert(std::atomic<int>::is_always_lock_free);

// Seconds the engine has to end by itself after the first signal. A script that loops without
// ever waiting never reaches the checks, and the player (or the session) asked to end now.
constexpr unsigned grace_seconds = 5;

extern "C" void end_after_grace(int) { ::_exit(128 + caught.load()); }

extern "C" void record_termination_signal(int signal) {
    int none = 0;
    if (caught.compare_exchange_strong(none, signal)) ::alarm(grace_seconds);
}

void catch_signal(int signal) {
    struct sigaction previous {};
    if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) return;
    struct sigaction action {};
    action.sa_handler = record_termination_signal;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND: the default action is back for the next signal. SA_RESTART: reads and
    // waits of the engine go on; the loops see the flag at their next check.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    ::sigaction(signal, &action, nullptr);
}

}  // namespace

void catch_termination_signals() {
    struct sigaction grace {};
    grace.sa_handler = end_after_grace;
    sigemptyset(&grace.sa_mask);
    ::sigaction(SIGALRM, &grace, nullptr);
    catch_signal(SIGTERM);
    catch_signal(SIGINT);
}

int termination_signal() { return caught.load(); }

bool take_termination_request(int& signal) {
    signal = caught.load();
    return signal != 0 && !taken.exchange(true);
}

}  // namespace nv::host
