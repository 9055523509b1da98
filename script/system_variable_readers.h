// Reading and writing the system variables (numbers below 1000): their values come from engine
// state, and a few of them can be assigned.
#pragma once

#include <cstdint>
#include <string>

#include "script/thread_context.h"

namespace nv {

struct Engine;

std::int64_t read_system_integer(Engine& e, int number, std::int64_t k);

// loop_counter, the system variable loops read most: the running thread's innermost counter.
constexpr int loop_counter_variable = 48;
inline std::int64_t loop_counter_value(const ThreadContext* t) {
    return t != nullptr && t->loop_depth > 0 ? t->loops[static_cast<std::size_t>(t->loop_depth - 1)].counter : 0;
}
double read_system_float(Engine& e, int number, std::int64_t k);
// Returns 0, or -1 after a fatal report (a dropped-file index outside the list).
int read_system_string(Engine& e, int number, std::int64_t k, std::string& out);

// Assignments: the value is stored as given. Variables that cannot be written report 101150
// (fatal) and give -1. Float system variables ignore assignments.
int write_system_integer(Engine& e, int number, std::int64_t k, std::int64_t value);
int write_system_string(Engine& e, int number, std::int64_t k, const std::string& value);

}  // namespace nv
