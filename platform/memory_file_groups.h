// The memory file groups: four lists of whole files that scripts load ahead of use. Every read
// of a data file looks in them first (storage/data_file.h).
#pragma once

#include <cstdint>
#include <string_view>

#include "graphics/image_loader.h"

namespace nv {

struct Engine;

constexpr std::size_t memory_group_capacity = 512;

// Registers in group `group` (0..3) the file that the name probe of `kind` finds for `name`.
// A file the group already holds moves to the end of the group without being read again; any
// other is read whole and put last, the group's oldest entry making room when the group is
// full. Returns 0 when the group holds the file afterwards, 1 when the probe found nothing or
// the read failed (reported as every read is), -1 for a group outside 0..3.
int register_memory_file(Engine& e, int group, std::string_view name, ProbeKind kind);

// The bytes held by group `group`.
std::uint64_t memory_group_bytes(const Engine& e, int group);

}  // namespace nv
