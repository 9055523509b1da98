// Reading source files (scripts, included files, project.cfg) from a project folder.
#pragma once

#include <optional>
#include <string>

namespace nv::nvcom {

// The bytes of the file at `path`, or nothing when there is no file there. Only a regular file
// of at most max_source_bytes is read: for anything else there (a device, a pipe, a folder, a
// symbolic link loop, a larger file) or a failed read it throws UnreadableSource with the reason.
std::optional<std::string> read_source_file(const std::string& path);

}  // namespace nv::nvcom
