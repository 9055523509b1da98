/*
 * Starts a program with posix_spawnp and, in the captured modes, collects its standard output
 * through a pipe dup2'ed onto descriptor 1. The parent closes its write end right after spawning,
 * so read reports end of file once the child exits. The output is read completely before waitpid,
 * so a child that fills the pipe is never left blocked. Quiet mode also sends stderr to /dev/null.
 */
#include "child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace nv::nvpack {

ChildRun run_child(const std::vector<std::string>& argv, ChildOutput output) {
    ChildRun run;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    int pipe_ends[2] = {-1, -1};
    const bool capture = output != ChildOutput::shown;
    // O_CLOEXEC keeps both pipe ends out of the child except through the dup2 onto stdout. If the
    // pipe cannot be made, started stays false.
    if (capture && ::pipe2(pipe_ends, O_CLOEXEC) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (capture) posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
    if (output == ChildOutput::quiet) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (capture) ::close(pipe_ends[1]);
    if (spawned == 0 && capture) {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(pipe_ends[0], buffer, sizeof buffer);
            if (n > 0) {
                run.output.append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                break;
            }
        }
    }
    if (capture) ::close(pipe_ends[0]);
    if (spawned != 0) return run;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // glibc's posix_spawnp reports a program that cannot be executed as its own failure.
    run.started = true;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace nv::nvpack
