// The command trace: one line for every command a run executes, with its frame, thread, script
// and line, for finding where a script goes wrong (nvdump --trace, nerivo --command-trace).
#pragma once

#include <cstdio>
#include <memory>

namespace nv {

struct Engine;

// From now on every command the engine runs writes its line to `out`, which the trace keeps
// open as long as the engine holds it.
void start_command_trace(Engine& e, std::shared_ptr<std::FILE> out);

}  // namespace nv
