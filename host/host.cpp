// Defaults of the optional host services.
#include "host/host.h"

#include <chrono>
#include <thread>

namespace nv::host {

void Host::sound_thread_wait(std::uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace nv::host
