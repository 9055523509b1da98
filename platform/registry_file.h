// Registry reads from a read-only text file in the registry-export format that Wine and the
// registry editor write (".reg"): the desktop has no registry, and a player who needs a game to
// find a value writes it there.
//
//   WINE REGISTRY Version 2                   (or REGEDIT4; the first line is not read)
//   [HKEY_CURRENT_USER\\Software\\Maker\\Game]   a key: a root name and its subkey path;
//                                             without a root name, under HKEY_CURRENT_USER
//   @="default value"                         the key's default value
//   "Path"="C:\\Games\\X"                     a string (\\, \", \n and \xHHHH escapes)
//   "Count"=dword:0000000a                    a number, stored as four bytes
//   "Data"=hex:41,42,00                       bytes (a line may go on after a trailing "\")
//   "Expand"=str(2):"%PATH%"                  Wine's other string kinds
//
// Key names match without regard to letter case, as the system's do; the file is UTF-8 (the
// values come back as Shift-JIS).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nv {

// The data of a value as the system's byte-string read gives it: a string with its terminator,
// a number as its four bytes, binary data as it is. Nothing when the file, the key or the
// value does not exist. `root` is the root key's name ("HKEY_CURRENT_USER"), `subkey` the
// path below it with "\" separators; an empty `value_name` is the default value.
std::optional<std::vector<std::uint8_t>> read_registry_value(const std::string& file, std::string_view root,
                                                             std::string_view subkey, std::string_view value_name);

// The same from the file's text (for tests).
std::optional<std::vector<std::uint8_t>> find_registry_value(std::string_view text, std::string_view root,
                                                             std::string_view subkey, std::string_view value_name);

}  // namespace nv
