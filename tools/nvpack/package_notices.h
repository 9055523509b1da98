// The copyright and licence notices of the files a bundle copies from this system, as its
// package manager installed them: libraries and fonts may be passed on only with them.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace nv::nvpack {

// For each of `paths`, the notice file of the package that installed it (dpkg's
// /usr/share/doc/PACKAGE/copyright). Paths that no package owns, or every path on a system
// without dpkg, are left out.
std::map<std::string, std::string> find_package_notices(const std::vector<std::string>& paths);

}  // namespace nv::nvpack
