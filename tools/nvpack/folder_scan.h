// The files of a folder as archive entries.
#pragma once

#include <string>
#include <vector>

namespace nv::nvpack {

struct SourceFile {
    std::string name;       // entry name: Shift-JIS, "\" separators, relative to the folder
    std::string host_path;
    std::uint64_t size = 0;
};

// Every regular file below `folder`, sorted by entry name. `skip` (a host path) is left out, so
// an archive written inside the folder does not pack itself. False with `error` set when the
// folder cannot be read or a name has no Shift-JIS form.
bool scan_folder(const std::string& folder, const std::string& skip, std::vector<SourceFile>& files,
                 std::string& error);

}  // namespace nv::nvpack
