// The script VM's part of the state dump: variables by name, threads with their stacks.
#pragma once

namespace nv {

struct Engine;
class JsonWriter;

void dump_script_state(JsonWriter& json, Engine& e);

}  // namespace nv
