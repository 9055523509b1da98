#include "host/process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <system_error>
#include <thread>

extern char** environ;

namespace nv::host {

namespace {

pid_t spawn(const std::vector<std::string>& argv, bool search_path) {
    if (argv.empty() || argv[0].empty()) return -1;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int failed = search_path ? ::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ)
                                   : ::posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ);
    return failed != 0 ? -1 : pid;
}

void wait_for(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// A program that runs on is waited for by a thread of its own, so that it leaves no zombie
// behind and nothing else has to poll for it.
void reap_when_ended(pid_t pid) {
    try {
        std::thread([pid] { wait_for(pid); }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the ended program stays a zombie until the engine exits.
    }
}

}  // namespace

bool start_program(const std::vector<std::string>& argv) { return spawn(argv, false) > 0; }

bool run_program(const std::vector<std::string>& argv, bool search_path, bool wait) {
    const pid_t pid = spawn(argv, search_path);
    if (pid <= 0) return false;
    if (wait) {
        wait_for(pid);
    } else {
        reap_when_ended(pid);
    }
    return true;
}

std::string executable_path() {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    return std::string(buf, static_cast<std::size_t>(n));
}

std::string executable_folder() {
    std::string path = executable_path();
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

}  // namespace nv::host
