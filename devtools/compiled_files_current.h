// Whether a project's compiled files are newer than everything they could have been made from,
// so that development mode can run them without starting the compiler again.
#pragma once

#include <string>

namespace nv {

// True when nvbin/ in `project_folder` holds every compiled file a game loads and the oldest of
// them is newer than every file and folder of the project outside nvbin/, system/, save/ and
// hidden folders, which the compiler does not read scripts from (the sources, the files they include, and the folders, whose times change when
// a file is added, renamed or removed). Anything that cannot be read counts as newer.
bool compiled_files_are_current(const std::string& project_folder);

}  // namespace nv
