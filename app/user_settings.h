// The user's own nerivo settings: $XDG_CONFIG_HOME/nerivo/nerivo.conf (~/.config when unset).
//
// Lines of `name = value`; `#` starts a comment. Only the user's folder is read: a game folder
// is data that players download, so nothing in it may widen what nerivo does.
#pragma once

#include <string>
#include <vector>

namespace nv::app {

struct UserSettings {
    bool project_compiler = false;  // run the compiler a game folder carries (system/NVCom/NVCom)
};

// Where the settings file is looked for.
std::string user_settings_path();

// Reads the settings file at `path`; a missing file leaves the defaults. Lines that cannot be
// used are skipped, each with a warning naming the file and line.
UserSettings read_user_settings(const std::string& path, std::vector<std::string>& warnings);

}  // namespace nv::app
