// The save folder: where save files live on disk.
//
// Scripts name save files "save\<name>.sd", relative to the project folder. A game installed
// where the player cannot write keeps its saves in the user's data folder instead,
// $XDG_DATA_HOME/nerivo/<project key>/save/, and scripts go on using the same names. The save
// files and the file commands both reach the folder through these functions.
#pragma once

#include <string>
#include <string_view>

namespace nv {

struct Engine;

// The host path of the save folder, ending in "/".
std::string save_folder(const Engine& e);

// True when the save folder lies outside the project folder (the project folder is read-only).
bool save_folder_moved(const Engine& e);

// Creates the save folder and any folder missing above it. True when it exists afterwards.
bool make_save_folder(const Engine& e);

// For a data name such as "save\data01.sd" (folded: lower case, "\" separators): true when its
// first component is the save folder "save", with `rest` set to what follows it ("data01.sd";
// empty for the folder itself).
bool in_save_folder(std::string_view name, std::string& rest);

}  // namespace nv
