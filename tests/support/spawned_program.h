// A program started in the background, for tests that act on it while it runs (signals).
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace nv::test {

class SpawnedProgram {
public:
    // Starts argv[0] (a path) with its stdout and stderr going to `output_path`; `environment`
    // entries ("NAME=value") are added to this process's environment.
    SpawnedProgram(const std::vector<std::string>& argv, const std::string& output_path,
                   const std::vector<std::string>& environment = {});
    // A program still running is killed.
    ~SpawnedProgram();
    SpawnedProgram(const SpawnedProgram&) = delete;
    SpawnedProgram& operator=(const SpawnedProgram&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    void send_signal(int signal) const;

    // Waits up to `timeout_ms` for the program to end. Its exit status; -1 when a signal killed
    // it; nothing when it still runs.
    std::optional<int> wait_for_exit(int timeout_ms);

    // What it wrote so far.
    std::string output() const;

private:
    pid_t pid_ = -1;
    std::string output_path_;
};

}  // namespace nv::test
