#include "host/system_memory.h"

#include <cstdio>
#include <cstring>

namespace nv::host {

// /proc/meminfo gives kibibytes; "available" is what a new program can get without swapping,
// which is what a game asking for free memory wants to know.
MemoryStatus memory_status() {
    MemoryStatus status;
    std::FILE* f = std::fopen("/proc/meminfo", "r");
    if (f == nullptr) return status;
    char line[256];
    unsigned long long kib = 0;
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (std::sscanf(line, "MemTotal: %llu kB", &kib) == 1) status.total_bytes = kib * 1024;
        else if (std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1) status.available_bytes = kib * 1024;
    }
    std::fclose(f);
    if (status.available_bytes > status.total_bytes) status.available_bytes = status.total_bytes;
    if (status.total_bytes > 0) {
        status.load_percent = static_cast<int>((status.total_bytes - status.available_bytes) * 100 / status.total_bytes);
    }
    return status;
}

}  // namespace nv::host
