// Where save files live on disk. Scripts always speak of "save\NAME.sd"; the files are in the
// game's own save folder, or, when the game folder cannot be written (an installed game, a
// read-only medium), in the user's data folder: $XDG_DATA_HOME/nerivo/<project key>/save/.
#pragma once

#include <string>
#include <string_view>

namespace nv {
struct Engine;
}

namespace nv::save {

// The folder new save files are written to, ending in "/".
std::string write_folder(const Engine& e);

struct FilePaths {
    std::string existing;  // the file a load reads and a save starts from, or "" when none
    std::string target;    // where a save puts the new file
};

// The paths of the save file `leaf` (as save::file_name makes it, Shift-JIS). A file in the
// write folder wins; when the game folder is read-only, a file the game ships in its own save
// folder is read (and a save then writes its blocks and the new ones into the user's folder).
// On disk, names are UTF-8; names made elsewhere in Shift-JIS or in other letter case are found.
FilePaths file_paths(const Engine& e, std::string_view leaf);

}  // namespace nv::save
