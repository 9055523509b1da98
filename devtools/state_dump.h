// The engine state at exit as JSON, for whole-script tests and for authors (--dump).
#pragma once

#include <string>

namespace nv {

struct Engine;

std::string state_dump_json(Engine& e);

// Writes the dump; false when the file cannot be written.
bool write_state_dump(Engine& e, const std::string& path);

}  // namespace nv
