/*
 * Starts a program with posix_spawn so a test can signal it while it runs, with its stdout and
 * stderr going into one file that output() reads back. The constructor stores the child's pid only
 * when the spawn succeeds, and send_signal, wait_for_exit and the destructor check pid_ first.
 * wait_for_exit polls without blocking and sets pid_ to -1 once the child is reaped or waitpid
 * fails, so the destructor kills and reaps only a child nobody has waited for.
 */
#include "support/spawned_program.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/run_program.h"

extern char** environ;

namespace nv::test {

SpawnedProgram::SpawnedProgram(const std::vector<std::string>& argv, const std::string& output_path,
                               const std::vector<std::string>& environment)
    : output_path_(output_path) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> env_strings(environment);
    // Caller entries come before the inherited ones, so a lookup that takes the first match of a
    // name sees the caller's value.
    for (char** e = environ; *e != nullptr; ++e) env_strings.emplace_back(*e);
    std::vector<char*> env;
    for (std::string& e : env_strings) env.push_back(e.data());
    env.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Opening the file as fd 1 and then duplicating it onto fd 2 makes stderr share stdout's file
    // and offset.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // The child starts with the default signal dispositions, whatever this process has.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t none;
    sigemptyset(&none);
    // An empty mask unblocks every signal in the child, so a SIGTERM or SIGINT from send_signal is
    // delivered even when this process blocks it.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    // args[0] is used as a path, not looked up in PATH; on failure pid_ stays -1 and started() is
    // false.
    if (::posix_spawn(&pid, args[0], &actions, &attributes, args.data(), env.data()) == 0) pid_ = pid;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
}

SpawnedProgram::~SpawnedProgram() {
    // A child still running gets SIGKILL and is then reaped, so no zombie outlives the object.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
}

void SpawnedProgram::send_signal(int signal) const {
    if (pid_ > 0) ::kill(pid_, signal);
}

std::optional<int> SpawnedProgram::wait_for_exit(int timeout_ms) {
    if (pid_ <= 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        int status = 0;
        const pid_t ended = ::waitpid(pid_, &status, WNOHANG);
        if (ended == pid_) {
            pid_ = -1;
            // pid_ is cleared before returning, so later calls and the destructor never act on a
            // pid the system may reuse; a death by signal gives -1.
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        // A waitpid error is treated like an ended child, giving -1.
        if (ended < 0) {
            pid_ = -1;
            return -1;
        }
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::string SpawnedProgram::output() const { return file_text(output_path_); }

}  // namespace nv::test
