// Running the engine and tools as separate processes in tests.
#pragma once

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

}  // namespace nv::test
