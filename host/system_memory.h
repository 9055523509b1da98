// The machine's physical memory, as the system reports it now.
#pragma once

#include <cstdint>

namespace nv::host {

struct MemoryStatus {
    std::uint64_t total_bytes = 0;
    std::uint64_t available_bytes = 0;
    int load_percent = 0;  // share of the physical memory in use, 0..100
};

// Zeros when the system does not say.
MemoryStatus memory_status();

}  // namespace nv::host
