// The script VM's part of the state dump: variables by name, threads with their stacks.
#pragma once

#include <string>

namespace nv {

struct Engine;
class JsonWriter;

void dump_script_state(JsonWriter& json, Engine& e);

// A variable's name as the compiler's symbol file gives it (UTF-8), or "variable N" when the
// file is not there. Reads the file on every call: for messages, not for running scripts.
std::string variable_name(int number);

}  // namespace nv
