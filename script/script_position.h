// Where the running script command stands, for the position header of error reports.
#pragma once

#include <string>

namespace nv {

struct Engine;

// The script file name (Shift-JIS) and line of the command that is running; false when the
// script list is not loaded or no script thread is current.
bool current_script_position(const Engine& engine, std::string& file, int& line);

}  // namespace nv
