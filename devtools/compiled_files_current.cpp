#include "devtools/compiled_files_current.h"

#include <sys/stat.h>

#include <filesystem>
#include <string_view>

#include "script/compiled_file.h"

namespace nv {

namespace {

namespace fs = std::filesystem;

using Time = std::int64_t;  // nanoseconds

bool modification_time(const fs::path& path, Time& out) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return false;
    out = static_cast<Time>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

// The compiled files every game loads, as paths inside the project folder.
std::string relative_path(std::string_view compiled_name) {
    std::string path(compiled_name);
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    return path;
}

}  // namespace

bool compiled_files_are_current(const std::string& project_folder) {
    const fs::path root(project_folder);
    std::error_code ec;
    for (std::string_view name : {compiled_names::configuration, compiled_names::error_texts, compiled_names::commands,
                                  compiled_names::variable_count, compiled_names::script_list,
                                  compiled_names::variables, compiled_names::labels}) {
        if (!fs::is_regular_file(root / relative_path(name), ec)) return false;
    }
    Time oldest_compiled = INT64_MAX;
    for (const fs::directory_entry& entry : fs::directory_iterator(root / "nvbin", ec)) {
        Time t = 0;
        if (entry.path().extension() != ".vbn") continue;
        if (!modification_time(entry.path(), t)) return false;
        oldest_compiled = std::min(oldest_compiled, t);
    }
    if (ec) return false;

    Time root_time = 0;
    if (!modification_time(root, root_time) || root_time >= oldest_compiled) return false;
    fs::recursive_directory_iterator it(root, fs::directory_options::none, ec);
    if (ec) return false;
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const std::string leaf = it->path().filename().string();
        if (it.depth() == 0 && it->is_directory(ec) && (leaf == "nvbin" || leaf == "system" || leaf == "save")) {
            it.disable_recursion_pending();
            continue;
        }
        if (!leaf.empty() && leaf[0] == '.' && it->is_directory(ec)) {
            it.disable_recursion_pending();
            continue;
        }
        Time t = 0;
        if (!modification_time(it->path(), t)) {
            if (!fs::is_symlink(it->symlink_status(ec))) return false;
            continue;  // a link that leads nowhere: the compiler leaves it out too
        }
        if (t >= oldest_compiled) return false;
    }
    return !ec;
}

}  // namespace nv
