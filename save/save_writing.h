// Writing the staged records into a save file so that no crash loses a save: the new file is
// written beside the old one, flushed to disk, and renamed over it, so the file on disk is
// always either the old one or the new one whole.
#pragma once

#include <string_view>

namespace nv {

struct Engine;

namespace save {

// Writes every staged record into the save file `leaf` (as save::file_name makes it; the name
// `data_name`, "save\leaf", is the one reports give) and frees the slots. An old file that is
// not a save file reports 108030, another version 108040; a file that cannot be made reports
// 102140 with `command`, the name, the system's error number and its text. All fatal; the
// staged records then stay. Returns 0 or -1.
int write_staged(Engine& e, std::string_view leaf, std::string_view data_name, std::string_view command);

}  // namespace save
}  // namespace nv
