// nvcom's half of the compiler link: started by the engine as "nvcom nv --link SUFFIX".
#pragma once

#include <string>

namespace nv::nvcom {

// Compiles the project named in block 1 and hands the files over. Returns the exit status.
int run_link(const std::string& suffix);

}  // namespace nv::nvcom
