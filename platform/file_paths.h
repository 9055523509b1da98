// Where the file commands find the files that scripts name.
#pragma once

#include <string>
#include <string_view>

namespace nv {

struct Engine;

// The host path of a script's file name (folded: lower case, "\" separators). Names are used
// as given, relative to the project folder, ".." and names from the root ("\...") included;
// each component is matched on disk ignoring letter case. Names in the save folder
// ("save\...") lead to the save folder wherever the save files live. "" for an empty name.
std::string file_command_path(const Engine& e, std::string_view name);

}  // namespace nv
