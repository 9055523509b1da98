// Running the programs nvpack bundle relies on (nvcom, the dynamic loader, the package manager,
// patchelf) and reading what they print.
#pragma once

#include <string>
#include <vector>

namespace nv::nvpack {

struct ChildRun {
    bool started = false;  // false when the program could not be started at all
    int status = -1;       // its exit status; -1 when a signal ended it
    std::string output;    // its standard output, when it was captured
};

enum class ChildOutput {
    shown,     // stdout and stderr go to nvpack's own
    captured,  // stdout is captured, stderr is shown
    quiet,     // stdout is captured, stderr is dropped
};

// Runs argv[0] (searched in PATH when it has no "/") with the arguments that follow, without a
// shell, and waits for it.
ChildRun run_child(const std::vector<std::string>& argv, ChildOutput output);

}  // namespace nv::nvpack
