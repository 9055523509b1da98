// Reading and writing the system variables (numbers below 1000): their values come from engine
// state, and a few of them can be assigned.
#pragma once

#include <cstdint>
#include <string>

namespace nv {

struct Engine;

std::int64_t read_system_integer(Engine& e, int number, std::int64_t k);
double read_system_float(Engine& e, int number, std::int64_t k);
// Returns 0, or -1 after a fatal report (a dropped-file index outside the list).
int read_system_string(Engine& e, int number, std::int64_t k, std::string& out);

// Assignments: the value is stored as given. Variables that cannot be written report 101150
// (fatal) and give -1. Float system variables ignore assignments.
int write_system_integer(Engine& e, int number, std::int64_t k, std::int64_t value);
int write_system_string(Engine& e, int number, std::int64_t k, const std::string& value);

}  // namespace nv
