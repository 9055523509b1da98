// The snapshot text of a thread's execution state: stacks, program counter and script, written
// as letters so scripts can keep it in a string variable and hand it back later.
#pragma once

#include <string>
#include <string_view>

namespace nv {

struct Engine;
struct ThreadContext;

std::string write_thread_snapshot(Engine& e, const ThreadContext& t);

// Restores a snapshot into a thread. Reports 900000 for a malformed text and 102130 for a script
// that is not in the script list; returns -1 then, with the thread unchanged.
int read_thread_snapshot(Engine& e, ThreadContext& t, std::string_view text);

}  // namespace nv
