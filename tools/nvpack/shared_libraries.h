// The shared libraries a bundle carries beside the engine, and those it leaves to the player's
// system.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "elf_file.h"

namespace nv::nvpack {

struct SharedLibrary {
    std::string name;  // as DT_NEEDED names it, which is its file name in the bundle
    std::string path;  // where the dynamic loader finds it on this machine
};

struct LibraryPlan {
    std::vector<SharedLibrary> bundled;    // in the order they were reached
    std::vector<std::string> from_system;  // sorted
    std::string glibc_version;             // the newest GLIBC_ version needed, e.g. "2.34"; "" for none
    std::string libstdcxx_version;         // the newest GLIBCXX_ version needed, e.g. "3.4.30"
};

// Why a library of this name must come from the player's system, or nullptr when the bundle
// carries it.
const char* system_library_reason(std::string_view name);

// Follows the DT_NEEDED entries from the engine and from the modules it loads itself (the video
// module) through every library the bundle carries (not through those the system gives, whose
// needs are the system's), finding each where the engine's own dynamic loader finds it:
// `LOADER --list ENGINE`, the work of ldd. False with `error` set when a library is not found or
// cannot be read.
bool plan_shared_libraries(const std::string& engine, const ElfDynamicInfo& engine_info,
                           const std::vector<std::string>& modules, LibraryPlan& plan, std::string& error);

}  // namespace nv::nvpack
