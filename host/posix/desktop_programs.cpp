// The desktop's default programs: opening a document with xdg-open, and finding the program
// registered for a file through xdg-mime and the desktop files of the XDG data folders.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "host/process.h"

extern char** environ;

namespace nv::host {

namespace {

constexpr std::size_t answer_limit = 4096;  // xdg-mime answers one short line
constexpr int answer_timeout_ms = 5000;      // a desktop helper that hangs must not hang the game

// Runs a helper program (looked up in PATH) and returns the first line it prints, or "".
std::string first_output_line(const std::vector<std::string>& argv) {
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int failed = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    if (failed != 0) {
        ::close(pipe_fds[0]);
        return {};
    }
    std::string out;
    bool timed_out = false;
    while (out.size() < answer_limit && out.find('\n') == std::string::npos) {
        pollfd p{pipe_fds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, answer_timeout_ms);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            timed_out = true;
            break;
        }
        char buf[512];
        const ssize_t n = ::read(pipe_fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(pipe_fds[0]);
    if (timed_out) ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (timed_out) return {};
    out = out.substr(0, out.find('\n'));
    while (!out.empty() && (out.back() == '\r' || out.back() == ' ')) out.pop_back();
    return out;
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::vector<std::string> split(const std::string& list, char separator) {
    std::vector<std::string> parts;
    std::stringstream in(list);
    std::string part;
    while (std::getline(in, part, separator)) {
        if (!part.empty()) parts.push_back(part);
    }
    return parts;
}

// The XDG data folders in their order of precedence, each ending in "/".
std::vector<std::string> data_folders() {
    std::vector<std::string> folders;
    std::string home = environment("XDG_DATA_HOME");
    if (home.empty() || home[0] != '/') home = environment("HOME") + "/.local/share";
    folders.push_back(home + "/");
    std::string dirs = environment("XDG_DATA_DIRS");
    if (dirs.empty()) dirs = "/usr/local/share:/usr/share";
    for (const std::string& d : split(dirs, ':')) folders.push_back(d + "/");
    return folders;
}

bool is_regular_file(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The desktop file of an application id: "a-b.desktop" is applications/a-b.desktop or, as the
// desktop entry rules allow, applications/a/b.desktop.
std::string desktop_file(const std::string& id) {
    if (id.find('/') != std::string::npos || id == "." || id == "..") return {};
    for (const std::string& folder : data_folders()) {
        std::string candidate = folder + "applications/" + id;
        if (is_regular_file(candidate)) return candidate;
        std::string nested = id;
        for (std::size_t dash = nested.find('-'); dash != std::string::npos; dash = nested.find('-', dash + 1)) {
            nested[dash] = '/';
            candidate = folder + "applications/" + nested;
            if (is_regular_file(candidate)) return candidate;
        }
    }
    return {};
}

// The first word of the Exec key of the file's [Desktop Entry] group: the program it runs.
std::string exec_program(const std::string& desktop_path) {
    std::ifstream in(desktop_path);
    std::string line;
    bool in_entry = false;
    std::size_t lines = 0;
    while (std::getline(in, line) && ++lines < 10000) {
        if (!line.empty() && line[0] == '[') {
            in_entry = line.rfind("[Desktop Entry]", 0) == 0;
            continue;
        }
        if (!in_entry || line.rfind("Exec", 0) != 0) continue;
        std::size_t at = line.find_first_not_of(' ', 4);
        if (at == std::string::npos || line[at] != '=') continue;
        at = line.find_first_not_of(' ', at + 1);
        if (at == std::string::npos) return {};
        std::string word;
        if (line[at] == '"') {
            for (++at; at < line.size() && line[at] != '"'; ++at) {
                if (line[at] == '\\' && at + 1 < line.size()) ++at;
                word += line[at];
            }
        } else {
            word = line.substr(at, line.find(' ', at) - at);
        }
        return word;
    }
    return {};
}

// A bare program name as the full path PATH leads to, or the name itself when none does.
std::string full_program_path(const std::string& program) {
    if (program.empty() || program.find('/') != std::string::npos) return program;
    for (const std::string& folder : split(environment("PATH"), ':')) {
        const std::string candidate = folder + "/" + program;
        if (is_regular_file(candidate) && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return program;
}

}  // namespace

bool open_with_desktop(const std::string& target, bool wait) {
    if (target.empty()) return false;
    return run_program({"xdg-open", target}, true, wait);
}

std::string registered_program(const std::string& path) {
    if (!is_regular_file(path)) return {};
    // A relative path that starts with "-" must not read as an option.
    const std::string argument = path[0] == '/' ? path : "./" + path;
    std::string type = first_output_line({"xdg-mime", "query", "filetype", argument});
    type = type.substr(0, type.find(';'));  // "text/plain; charset=..." from some helpers
    if (type.empty() || type.find('/') == std::string::npos) return {};
    const std::string id = first_output_line({"xdg-mime", "query", "default", type});
    if (id.empty()) return {};
    const std::string desktop = desktop_file(id);
    if (desktop.empty()) return {};
    return full_program_path(exec_program(desktop));
}

}  // namespace nv::host
