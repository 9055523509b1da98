#include "shared_libraries.h"

#include <algorithm>
#include <deque>
#include <map>
#include <set>
#include <sstream>

#include "child_process.h"
#include "file_bytes.h"

namespace nv::nvpack {

namespace {

struct SystemGroup {
    const char* reason;
    std::vector<std::string_view> prefixes;
};

// What a bundle leaves to the player's system: the C library, which a program built against it
// only finds, in this version or newer, on the system itself; the C++ runtime, because the
// system's graphics drivers (which SDL loads) need one at least as new as the one they were
// built with, and a copy beside the engine, found first, would be older on newer systems; and
// everything that speaks to the player's hardware and servers: GPU drivers, the display server's
// client libraries, the sound servers' and the system's services; and the few base libraries
// every Linux system has (util-linux's and SELinux's). SDL and the libraries that
// only read data (pictures, sound files, fonts, compression) are carried.
const std::vector<SystemGroup>& system_groups() {
    static const std::vector<SystemGroup> groups = {
        {"the C library",
         {"ld-linux", "libc.so", "libm.so", "libmvec.so", "libpthread.so", "libdl.so", "librt.so", "libresolv.so",
          "libutil.so", "libanl.so", "libnsl.so", "libBrokenLocale.so", "libnss_", "libthread_db.so",
          "libc_malloc_debug.so", "libcrypt.so"}},
        {"the C++ runtime", {"libstdc++.so", "libgcc_s.so"}},
        {"graphics drivers", {"libGL.so", "libGLX", "libGLdispatch", "libEGL", "libGLES", "libOpenGL", "libvulkan",
                              "libdrm", "libgbm"}},
        {"the display server's clients",
         {"libX", "libxcb", "libxkbcommon", "libwayland-", "libdecor-", "libICE.so", "libSM.so"}},
        {"sound servers", {"libasound", "libpulse", "libjack", "libpipewire", "libsndio"}},
        {"system services", {"libdbus-1", "libudev", "libsystemd", "libibus"}},
        {"the base system", {"libblkid", "libmount", "libselinux", "libpcre2-8"}},
    };
    return groups;
}

// "name => path" from the loader's list; a library it cannot find maps to "".
std::map<std::string, std::string> parse_loader_list(const std::string& text) {
    std::map<std::string, std::string> found;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t arrow = line.find(" => ");
        if (arrow == std::string::npos) continue;
        const std::size_t begin = line.find_first_not_of(" \t");
        const std::string name = line.substr(begin, arrow - begin);
        std::string path = line.substr(arrow + 4);
        if (path.rfind("not found", 0) == 0) path.clear();
        const std::size_t address = path.rfind(" (0x");
        if (address != std::string::npos) path.resize(address);
        found[name] = path;
    }
    return found;
}

// "2.34" from "GLIBC_2.34"; the higher of two such numbers.
bool version_below(const std::string& a, const std::string& b) {
    std::istringstream x(a), y(b);
    std::string p, q;
    for (;;) {
        const bool more_a = static_cast<bool>(std::getline(x, p, '.'));
        const bool more_b = static_cast<bool>(std::getline(y, q, '.'));
        if (!more_a || !more_b) return !more_a && more_b;
        const long u = std::strtol(p.c_str(), nullptr, 10), v = std::strtol(q.c_str(), nullptr, 10);
        if (u != v) return u < v;
    }
}

void note_versions(const ElfDynamicInfo& info, LibraryPlan& plan) {
    for (const auto& entry : info.versions) {
        const std::string& version = entry.second;
        const auto take = [&](std::string_view prefix, std::string& newest) {
            if (version.rfind(prefix, 0) != 0) return;
            const std::string number = version.substr(prefix.size());
            if (newest.empty() || version_below(newest, number)) newest = number;
        };
        take("GLIBC_", plan.glibc_version);
        take("GLIBCXX_", plan.libstdcxx_version);
    }
}

// The libraries the loader finds for `object`, added to `found`.
bool list_libraries(const std::string& interpreter, const std::string& object, std::map<std::string, std::string>& found,
                    std::string& error) {
    const ChildRun list = run_child({interpreter, "--list", object}, ChildOutput::captured);
    if (!list.started || list.status != 0) {
        error = "the dynamic loader " + interpreter + " cannot list the libraries of " + object +
                " (is the engine built for this machine?)";
        return false;
    }
    for (const auto& [name, path] : parse_loader_list(list.output)) found.emplace(name, path);
    return true;
}

}  // namespace

const char* system_library_reason(std::string_view name) {
    for (const SystemGroup& group : system_groups()) {
        for (std::string_view prefix : group.prefixes) {
            if (name.substr(0, prefix.size()) == prefix) return group.reason;
        }
    }
    return nullptr;
}

bool plan_shared_libraries(const std::string& engine, const ElfDynamicInfo& engine_info,
                           const std::vector<std::string>& modules, LibraryPlan& plan, std::string& error) {
    plan = {};
    note_versions(engine_info, plan);
    std::vector<std::string> needed = engine_info.needed;
    std::vector<std::string> listed = {engine};
    for (const std::string& module : modules) {
        std::vector<std::uint8_t> bytes;
        ElfDynamicInfo info;
        if (!read_file_bytes(module, bytes)) {
            error = "cannot read " + module;
            return false;
        }
        if (!read_elf_dynamic_info(bytes, info, error)) {
            error = module + ": " + error;
            return false;
        }
        note_versions(info, plan);
        needed.insert(needed.end(), info.needed.begin(), info.needed.end());
        listed.push_back(module);
    }
    if (needed.empty()) return true;
    if (engine_info.interpreter.empty()) {
        error = engine + " names no dynamic loader";
        return false;
    }
    std::map<std::string, std::string> found;
    for (const std::string& object : listed) {
        if (!list_libraries(engine_info.interpreter, object, found, error)) return false;
    }

    std::deque<std::string> queue(needed.begin(), needed.end());
    std::set<std::string> seen;
    std::set<std::string> from_system;
    while (!queue.empty()) {
        const std::string name = queue.front();
        queue.pop_front();
        if (!seen.insert(name).second) continue;
        if (name.find('/') != std::string::npos) {
            error = "the engine needs a library by its path (" + name + "), which a bundle cannot carry";
            return false;
        }
        if (system_library_reason(name) != nullptr) {
            from_system.insert(name);
            continue;
        }
        const auto where = found.find(name);
        if (where == found.end() || where->second.empty()) {
            error = "the engine needs " + name + ", which the dynamic loader does not find on this machine";
            return false;
        }
        std::vector<std::uint8_t> bytes;
        ElfDynamicInfo info;
        if (!read_file_bytes(where->second, bytes)) {
            error = "cannot read " + where->second;
            return false;
        }
        if (!read_elf_dynamic_info(bytes, info, error)) {
            error = where->second + ": " + error;
            return false;
        }
        note_versions(info, plan);
        plan.bundled.push_back({name, where->second});
        queue.insert(queue.end(), info.needed.begin(), info.needed.end());
    }
    plan.from_system.assign(from_system.begin(), from_system.end());
    return true;
}

}  // namespace nv::nvpack
