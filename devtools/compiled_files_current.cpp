#include "devtools/compiled_files_current.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

#include "host/encoding.h"
#include "script/compiled_file.h"
#include "script/formats/script_files.h"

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

// A compiled file's name ("nvbin\x.vbn") as a path inside the project folder.
fs::path compiled_path(const fs::path& root, std::string_view compiled_name) {
    std::string path(compiled_name);
    std::replace(path.begin(), path.end(), '\\', '/');
    return root / path;
}

// The script names of the compiled script list, as the compiler writes them (Shift-JIS, "\").
bool compiled_script_names(const fs::path& root, std::vector<std::string>& names) {
    std::ifstream in(compiled_path(root, compiled_names::script_list), std::ios::binary);
    const std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<ScriptListEntry> entries;
    if (!in.good() && !in.eof()) return false;
    if (!read_script_list_file(data, entries)) return false;
    for (ScriptListEntry& e : entries) names.push_back(std::move(e.name));
    std::sort(names.begin(), names.end());
    return true;
}

}  // namespace

bool compiled_files_are_current(const std::string& project_folder) {
    const fs::path root(project_folder);
    std::error_code ec;
    for (std::string_view name : {compiled_names::configuration, compiled_names::error_texts, compiled_names::commands,
                                  compiled_names::variable_count, compiled_names::script_list,
                                  compiled_names::variables, compiled_names::labels}) {
        if (!fs::is_regular_file(compiled_path(root, name), ec)) return false;
    }
    Time oldest_compiled = INT64_MAX;
    for (const fs::directory_entry& entry : fs::directory_iterator(root / "nvbin", ec)) {
        Time t = 0;
        if (entry.path().extension() != ".vbn") continue;
        if (!modification_time(entry.path(), t)) return false;
        oldest_compiled = std::min(oldest_compiled, t);
    }
    std::vector<std::string> compiled_scripts;
    if (ec || !compiled_script_names(root, compiled_scripts)) return false;

    // The walk of the compiler's own script search: folders named nvbin or system and hidden
    // ones are left out. The save folder holds no sources and changes as the game is played.
    std::vector<std::string> scripts;
    fs::recursive_directory_iterator it(root, fs::directory_options::none, ec);
    if (ec) return false;
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const std::string leaf = it->path().filename().string();
        std::error_code type_ec;
        if (it->is_directory(type_ec)) {
            if (leaf.empty() || leaf[0] == '.' || leaf == "nvbin" || leaf == "system" ||
                (it.depth() == 0 && leaf == "save")) {
                it.disable_recursion_pending();
            }
            continue;
        }
        Time t = 0;
        if (!modification_time(it->path(), t)) {
            if (!fs::is_symlink(it->symlink_status(type_ec))) return false;
            continue;  // a link that leads nowhere: the compiler leaves it out too
        }
        if (t > oldest_compiled) return false;
        if (it->path().extension() == ".nvs") {
            std::string name = host::utf8_to_sjis(it->path().lexically_relative(root).generic_string());
            std::replace(name.begin(), name.end(), '/', '\\');
            scripts.push_back(std::move(name));
        }
    }
    if (ec) return false;
    std::sort(scripts.begin(), scripts.end());
    return scripts == compiled_scripts;
}

}  // namespace nv
