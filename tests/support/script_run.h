// Whole-script tests in process: compile sources with the compiler, hand the files to an engine
// on the headless host, and run frames until the script ends the engine.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/test_engine.h"

namespace nv::nvcom {
struct CompileInput;
}

namespace nv::test {

// How a run is set up besides its script: the host (desktop, scripted input...), the game
// screen, and whether each frame takes the host's events and input first, as the main loop does.
struct RunSetup {
    host::HeadlessOptions host;
    int screen_width = 64;
    int screen_height = 48;
    bool resizable = false;
    bool with_events = true;
    std::vector<std::pair<std::string, std::string>> image_files;  // name, bytes
    std::function<void(Engine&)> prepare;  // called with the engine before the script loads
};

class ScriptRun {
public:
    // Compiles `source` as script 0 (more scripts may follow) and runs up to `max_frames` frames.
    // Data files are handed to the engine beside the compiled ones. Image files are held as
    // memory files, which carry the file type that handed files lack, typed by their ending.
    explicit ScriptRun(const std::string& source, int max_frames = 60,
                       const std::vector<std::string>& more_scripts = {},
                       const std::vector<std::pair<std::string, std::string>>& data_files = {},
                       const std::vector<std::pair<std::string, std::string>>& image_files = {});

    // Called with each compiled file before the engine sees it, to change its bytes; a file for
    // which it returns false is left out.
    using CompiledFileEdit = std::function<bool(const std::string& name, std::vector<std::uint8_t>& data)>;

    // As above, with the compiled files changed by `edit` first.
    ScriptRun(const std::string& source, const CompiledFileEdit& edit, int max_frames = 60,
              const std::vector<std::string>& more_scripts = {});

    // Called with the engine before the script loads, to set it up (folders, flags).
    using EnginePreparation = std::function<void(Engine& engine)>;

    // As the first, with the engine prepared first.
    ScriptRun(const std::string& source, const EnginePreparation& prepare, int max_frames = 60);

    // Compiles a whole project (as nvcom::load_project reads it) and runs it the same way.
    ScriptRun(const nvcom::CompileInput& project, int max_frames);

    // Compiles `source` and runs it on a host and screen set up as `setup` says.
    ScriptRun(const std::string& source, const RunSetup& setup, int max_frames);

    // Compiles `source` for a headless host made with `options` (scripted input, say) and runs
    // no frame yet: play_frames runs them with the host's input.
    ScriptRun(const std::string& source, host::HeadlessOptions options);

    bool compiled() const { return compile_error_.empty(); }
    const std::string& compile_error() const { return compile_error_; }

    // Whether a fatal error stopped the run, and its message (UTF-8).
    bool failed() const;
    std::string error() const;
    std::uint32_t error_number() const { return t_.engine().errors.last_number; }
    int frames_run() const { return frames_; }
    bool ended() const { return ended_; }

    std::int64_t integer(const std::string& name, std::int64_t index = 0);
    double real(const std::string& name, std::int64_t index = 0);
    std::string text(const std::string& name, std::int64_t index = 0);  // UTF-8

    Engine& engine() { return t_.engine(); }
    host::HeadlessHost& host() { return t_.host(); }

    // Runs more frames after the first run stopped at its frame limit.
    void run_frames(int count);
    // Runs frames as the main loop does, each after the host's events and an input snapshot,
    // until the script ends the engine or `count` frames have run.
    void play_frames(int count);

private:
    void start(const std::string& source, int max_frames, const std::vector<std::string>& more_scripts,
               const std::vector<std::pair<std::string, std::string>>& data_files,
               const std::vector<std::pair<std::string, std::string>>& image_files, const CompiledFileEdit& edit);
    void compile_and_run(const nvcom::CompileInput& input, int max_frames, const CompiledFileEdit& edit);
    int variable_number(const std::string& name) const;

    RunSetup setup_{.with_events = false};
    TestEngine t_;
    std::string compile_error_;
    std::vector<std::pair<std::string, int>> names_;
    int frames_ = 0;
    bool ended_ = false;
};

}  // namespace nv::test
