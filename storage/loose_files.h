// Finding loose data files on a file system that tells letter case apart.
//
// Data names use "\" separators and were made on a system that ignores letter case, in
// Shift-JIS. A name is tried as given, then with each component matched ignoring case, then the
// same two ways with the name converted to UTF-8 (how such names are stored here).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace nv {

// The components of a data name, split at "\" and "/" but never inside a two-byte character.
std::vector<std::string> name_components(std::string_view name);

// Where the data name `name` lies on disk under `folder` (ending in "/"; empty means the
// current folder), for creating, removing or testing files that may not exist yet: each
// component that exists is taken as the file system spells it (matched ignoring letter case,
// in Shift-JIS or UTF-8), each one that does not in UTF-8. A name that starts with "\" or "/"
// counts from the root of the file system. "" for a name without components.
std::string host_path_for(const std::string& folder, std::string_view name);

// The host path of the readable regular file `name` names under `folder` (ending in "/"; empty
// means the current folder), or "" when there is none.
std::string resolve_loose_file(const std::string& folder, std::string_view name);

}  // namespace nv
