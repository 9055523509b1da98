// Running the engine and tools as separate processes in tests.
#pragma once

#include <cstdint>
#include <string>

namespace nv::test {

struct ProgramResult {
    int status = -1;     // exit status, or -1 when the program did not exit normally
    std::string output;  // stdout and stderr together
};

// Runs a shell command line and collects its output and exit status.
ProgramResult run_program(const std::string& command_line);

// Quotes a path for the shell.
std::string quoted(const std::string& text);

// The whole content of a file; empty when it cannot be read.
std::string file_text(const std::string& path);

// The value of a scalar integer variable in the JSON that --dump writes; INT64_MIN when the
// variable is not there.
std::int64_t dumped_integer(const std::string& dump, const std::string& name);

}  // namespace nv::test
