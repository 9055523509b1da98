// What the file query command answers: whether a folder, file, image or sound exists, a
// file's size, and the program registered for a file. Names are scripts' names, folded (lower
// case, "\" separators).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace nv {

struct Engine;

enum class FileKind { folder = 0, file = 1, image = 2, sound = 3 };

// A folder: the name is a folder on disk. A file: the resource lookup finds the exact name
// (memory files, compiler-handed files, loose files and pack entries; save files also where
// the save folder lives). An image or a sound: the name as given or with one of the kind's
// endings (".bmp", ".png", ".jpg", ".gif", ".psd"; ".ogg", ".wav"), tried in that order.
bool file_exists(Engine& e, FileKind kind, std::string_view name);

// The size in bytes of the file on disk that a file name names; 0 for a missing name, a folder
// or any kind but a file.
std::uint64_t file_size(const Engine& e, FileKind kind, std::string_view name);

// The program the desktop opens the named file with (Shift-JIS), "" when there is none or the
// kind is a folder.
std::string registered_program_for(const Engine& e, FileKind kind, std::string_view name);

}  // namespace nv
