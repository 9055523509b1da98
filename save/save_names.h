// The names scripts give save files, and what they become: "Data01" is the file data01.sd in the
// save folder, spoken of as "save\data01.sd".
#pragma once

#include <string>
#include <string_view>

namespace nv::save {

inline constexpr std::size_t file_name_limit = 32;  // bytes, before ".sd" is added
inline constexpr std::string_view folder_text = "save\\";

enum class NameResult { ok, too_long, has_folder };

// ASCII letters lowered and "/" turned into "\" (the second bytes of Shift-JIS characters left
// alone); then a name of more than 32 bytes is too long and one holding "\" names a folder;
// ".sd" is added unless the name ends with it. `leaf` gets the file's name in the save folder.
NameResult file_name(std::string_view given, std::string& leaf);

}  // namespace nv::save
