// Reading an archive's directory and its entries' data without the engine's tables. The engine's
// reads and nvpack's verify both read entries through read_entry_data, so verify calls an entry
// intact exactly when the engine would deliver it.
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

// Where an entry's stored bytes lie: stored entries hold `size` bytes, deflated ones
// `stored size` bytes.
std::uint32_t stored_length(const DirectoryEntry& entry);

// How reading an entry's data ended. The engine reports each outcome with its own number.
enum class EntryReadResult {
    ok,                   // the data, checked (stored) or inflated to exactly its size (deflated)
    damaged,              // cut off, failing its check beyond repair, or not its declared size
    too_large,            // an intact stream that inflates past the declared size
    inflate_failed,       // zlib failed for another reason
    unknown_compression,  // neither stored nor deflated
    out_of_memory,
};

struct EntryRead {
    EntryReadResult result = EntryReadResult::ok;
    bool repair_tried = false;  // the check failed and the entry's repair data was read
    bool repaired = false;      // ... and mended the stored bytes
};

// Reads the data of the entry described by `entry`'s compression, sizes, data position and check
// value into `out` (cleared unless the result is ok). Stored entries are checked against their
// check value and repaired from their repair data when needed; deflated ones are inflated, and
// checked and repaired only when inflating fails. Memory stays bounded by the file's length and
// by what the stream really gives.
EntryRead read_entry_data(const PackFile& file, const DirectoryEntry& entry, std::vector<std::uint8_t>& out);

}  // namespace nv::pack
