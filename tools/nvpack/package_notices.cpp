#include "package_notices.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <sstream>

#include "child_process.h"

namespace nv::nvpack {

namespace {

// The names a file may be registered under: the loader's path, the real one, and each with or
// without /usr in front (Debian moved /lib into /usr/lib and packages name either).
std::vector<std::string> spellings(const std::string& path) {
    std::vector<std::string> names = {path};
    char real[PATH_MAX];
    if (::realpath(path.c_str(), real) != nullptr && path != real) names.push_back(real);
    const std::size_t count = names.size();
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& n = names[i];
        if (n.rfind("/usr/", 0) == 0) {
            names.push_back(n.substr(4));
        } else {
            names.push_back("/usr" + n);
        }
    }
    return names;
}

}  // namespace

std::map<std::string, std::string> find_package_notices(const std::vector<std::string>& paths) {
    std::vector<std::string> argv = {"dpkg-query", "-S"};
    std::map<std::string, std::string> wanted_by;  // spelling -> the path it stands for
    for (const std::string& path : paths) {
        for (const std::string& name : spellings(path)) {
            if (wanted_by.emplace(name, path).second) argv.push_back(name);
        }
    }
    std::map<std::string, std::string> notices;
    if (paths.empty()) return notices;
    // Paths that no package owns make dpkg-query end with status 1; the others are still listed.
    const ChildRun run = run_child(argv, ChildOutput::quiet);
    if (!run.started) return notices;
    std::istringstream lines(run.output);
    std::string line;
    while (std::getline(lines, line)) {
        // "libsdl2-2.0-0:amd64: /usr/lib/x86_64-linux-gnu/libSDL2-2.0.so.0", or several packages
        // separated by ", " for a shared folder.
        const std::size_t split = line.find(": ");
        if (split == std::string::npos) continue;
        const auto owner = wanted_by.find(line.substr(split + 2));
        if (owner == wanted_by.end() || notices.count(owner->second) != 0) continue;
        std::string package = line.substr(0, split);
        package = package.substr(0, package.find(", "));
        package = package.substr(0, package.find(':'));
        const std::string notice = "/usr/share/doc/" + package + "/copyright";
        if (::access(notice.c_str(), R_OK) == 0) notices[owner->second] = notice;
    }
    return notices;
}

}  // namespace nv::nvpack
