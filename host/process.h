// Starting other programs and finding this one.
#pragma once

#include <string>
#include <vector>

namespace nv::host {

// Starts `argv[0]` with the arguments that follow, without waiting for it. False when it could
// not be started.
bool start_program(const std::vector<std::string>& argv);

// The absolute path of the running executable.
std::string executable_path();

// The folder of the running executable, ending in "/".
std::string executable_folder();

}  // namespace nv::host
