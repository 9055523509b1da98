// Reading an archive's directory and checking its entries without the engine's tables: what
// nvpack needs to list and verify archives. The engine's own reads share the repair record
// reader declared here.
#pragma once

#include <string>
#include <vector>

#include "storage/pack_file.h"
#include "storage/pack_format.h"

namespace nv::pack {

struct ArchiveListing {
    Header header;
    std::vector<DirectoryEntry> entries;
};

// Reads the header and the directory; false with `error` set when the file is not a readable
// archive of this format.
bool read_archive_listing(const PackFile& file, ArchiveListing& listing, std::string& error);

// Reads the repair record stored at `position` for `length` stored bytes; false when the entry
// has none, or it is malformed or cut off.
bool read_repair_record(const PackFile& file, std::uint64_t position, std::size_t length,
                        RepairRecord& record);

enum class EntryState { intact, repairable, beyond_repair };

// Where an entry's stored bytes lie: stored entries hold `size` bytes, deflated ones
// `stored size` bytes.
std::uint32_t stored_length(const DirectoryEntry& entry);

EntryState verify_entry(const PackFile& file, const DirectoryEntry& entry);

}  // namespace nv::pack
