// An engine on a headless host for unit tests, current for the fixture's lifetime.
#pragma once

#include <memory>
#include <string>

#include "engine/engine.h"
#include "host/headless/headless_host.h"

namespace nv::test {

class TestEngine {
public:
    explicit TestEngine(host::HeadlessOptions options = {});

    Engine& engine() { return *engine_; }
    const Engine& engine() const { return *engine_; }
    host::HeadlessHost& host() { return *host_; }

private:
    std::unique_ptr<host::HeadlessHost> host_;
    std::unique_ptr<Engine> engine_;
    std::unique_ptr<EngineScope> scope_;
};

// Captures what the process writes to stderr while it lives.
class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    std::string text();

private:
    int saved_fd_ = -1;
    std::string path_;
};

// A fresh empty folder under the test's temporary folder, ending in "/".
std::string make_temp_folder(const std::string& stem);

}  // namespace nv::test
