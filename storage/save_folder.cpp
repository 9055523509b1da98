/*
 * Resolves where save files live, creates that folder, and recognizes script data names inside it.
 * Normally the folder is "save/" in the project folder. When the project folder is read-only, it
 * is a project-keyed folder under the user data folder. Both helpers that build paths go through
 * save_folder.
 */
#include "storage/save_folder.h"

#include <sys/stat.h>

#include <cerrno>

#include "engine/engine.h"

namespace nv {

namespace {

constexpr std::string_view save_folder_name = "save";

bool is_folder(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool save_folder_moved(const Engine& e) { return e.process.read_only_folder; }

std::string save_folder(const Engine& e) {
    // Example: data folder "D/" and key "K" give "D/nerivo/K/save/".
    if (save_folder_moved(e)) return e.process.data_folder + "nerivo/" + e.process.project_key + "/save/";
    return e.process.project_folder + std::string(save_folder_name) + "/";
}

bool make_save_folder(const Engine& e) {
    const std::string folder = save_folder(e);
    // Every level from the top, so that a fresh user data folder gets its parents too.
    for (std::size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1)) {
        const std::string level = folder.substr(0, slash);
        if (::mkdir(level.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
    // EEXIST also covers a plain file of that name, so the result is confirmed as a directory.
    return is_folder(folder);
}

bool in_save_folder(std::string_view name, std::string& rest) {
    // "save\data01.sd" gives rest "data01.sd", "save" gives an empty rest, and "saves\x" gives
    // false. Repeated backslashes after "save" are all skipped.
    if (name.substr(0, save_folder_name.size()) != save_folder_name) return false;
    name.remove_prefix(save_folder_name.size());
    if (!name.empty() && name.front() != '\\') return false;  // "saves\..." is another folder
    while (!name.empty() && name.front() == '\\') name.remove_prefix(1);
    rest = std::string(name);
    return true;
}

}  // namespace nv
