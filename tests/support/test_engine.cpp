/*
 * Builds a headless host, an engine on it and an EngineScope for that engine, in that order since
 * each takes the one before, plus helpers that point stderr at a temporary file and make temporary
 * folders.
 */
#include "support/test_engine.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "host/video_file.h"

namespace nv::test {

TestEngine::TestEngine(host::HeadlessOptions options)
    : host_(std::make_unique<host::HeadlessHost>(std::move(options))),
      engine_(std::make_unique<Engine>(*host_)),
      scope_(std::make_unique<EngineScope>(*engine_)) {
#ifdef NERIVO_BUILD_DIR
    host::set_video_module_folder(NERIVO_BUILD_DIR);  // the test programs live below it
#endif
}

StderrCapture::StderrCapture() {
    char pattern[] = "/tmp/nerivo-stderr-XXXXXX";
    int fd = ::mkstemp(pattern);
    path_ = pattern;
    // Flushing first sends text already buffered to the real stderr rather than into the capture.
    std::fflush(stderr);
    saved_fd_ = ::dup(2);
    ::dup2(fd, 2);
    ::close(fd);
}

StderrCapture::~StderrCapture() {
    std::fflush(stderr);
    ::dup2(saved_fd_, 2);
    ::close(saved_fd_);
    ::unlink(path_.c_str());
}

std::string StderrCapture::text() {
    std::fflush(stderr);
    std::ifstream in(path_, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string make_temp_folder(const std::string& stem) {
    std::string pattern = "/tmp/nerivo-test-" + stem + "-XXXXXX";
    char* made = ::mkdtemp(pattern.data());
    // Empty string when mkdtemp fails; otherwise the added "/" lets callers append file names.
    return made ? std::string(made) + "/" : std::string();
}

}  // namespace nv::test
