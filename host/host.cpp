// Defaults of the optional host services.
#include "host/host.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace nv::host {

void Host::tell_terminal(std::string_view line) {
    std::fprintf(stderr, "nerivo: %.*s\n", static_cast<int>(line.size()), line.data());
}

void Host::sound_thread_wait(std::uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace nv::host
