// Whether a project's compiled files are newer than everything they could have been made from,
// so that development mode can run them without starting the compiler again.
#pragma once

#include <string>

namespace nv {

// True when nvbin/ in `project_folder` holds every compiled file a game loads, its script list
// names exactly the scripts the compiler would find now, and no file of the project outside
// nvbin/, system/, save/ and hidden folders (the sources and the files they include) is newer
// than the oldest compiled file. Folder times are not compared: the engine itself touches the
// game folder (its writability probe, the save folder). Times are compared as the file system
// keeps them: one equal to the compile's (a coarse clock tick) counts as older, since the
// compiler had read its sources before it wrote. Anything that cannot be read counts as newer.
bool compiled_files_are_current(const std::string& project_folder);

}  // namespace nv
