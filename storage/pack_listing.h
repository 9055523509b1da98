// An archive's contents as a readable table, for the tools (nvpack list, nvdump).
#pragma once

#include <string>
#include <string_view>

namespace nv::pack {

// The listing of the archive at `path`: one line per entry with its type, method, sizes,
// whether it carries repair data, and its name (UTF-8). False with `error` set when the file
// cannot be opened or is not an archive of this format.
bool describe_archive(const std::string& path, std::string& text, std::string& error);

// An entry name for the terminal: UTF-8, with the control characters a crafted name can hold
// escaped.
std::string printable_entry_name(std::string_view name);

}  // namespace nv::pack
