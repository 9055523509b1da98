/*
 * Keeps groups of whole data files in memory, keyed by the name the probe resolves, with each
 * group's byte total kept next to it. A name already held in the same group is moved to the back
 * without being read again. Any other is read, appended, and its group's byte total recounted.
 */
#include "platform/memory_file_groups.h"

#include <algorithm>
#include <string>

#include "engine/engine.h"

namespace nv {

int register_memory_file(Engine& e, int group, std::string_view name, ProbeKind kind) {
    if (group < 0 || group >= memory_file_groups) return -1;
    auto& entries = e.storage.memory_files[static_cast<std::size_t>(group)];

    FileRequest request;
    std::string resolved;
    if (probe_name(request, resolved, name, kind) != 0) return 1;
    if (request.source == FileSource::memory && request.memory_group == group) {
        const auto at = entries.begin() + request.memory_index;
        // Rotating keeps the others in order: [A, B, C] with B registered again becomes [A, C, B],
        // so the front entry, the one dropped first, is the one least recently registered.
        std::rotate(at, at + 1, entries.end());
        return 0;
    }
    if (read_data_file(request, resolved, true, false) != read_ok) return 1;

    // Full group: the front entry goes before the new one is appended, so the size never passes
    // memory_group_capacity.
    if (entries.size() >= memory_group_capacity) entries.erase(entries.begin());
    entries.push_back({std::move(resolved), request.file_type, std::move(request.data)});
    std::uint64_t bytes = 0;
    for (const MemoryFile& f : entries) bytes += f.data.size();
    e.storage.memory_file_bytes[static_cast<std::size_t>(group)] = bytes;
    return 0;
}

std::uint64_t memory_group_bytes(const Engine& e, int group) {
    if (group < 0 || group >= memory_file_groups) return 0;
    return e.storage.memory_file_bytes[static_cast<std::size_t>(group)];
}

}  // namespace nv
