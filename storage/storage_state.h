// The tables the file access layer searches.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "storage/data_file.h"

namespace nv {

// One pack archive in opening order.
struct PackArchive {
    std::string name;       // Shift-JIS, lowered, "\" separators: how messages name it
    std::string host_path;  // what is opened (the executable in embedded mode)
    bool update = false;    // one of update1.vpf .. update9.vpf
};

// The global entry table: parallel arrays sorted by hash once every archive is indexed.
struct PackEntryTable {
    std::vector<std::uint32_t> hashes;     // name hash, or its logical negation once replaced
    std::vector<int> archives;             // index in the archive list
    std::vector<std::uint32_t> positions;  // position of the coded name-length byte
};

struct StorageState {
    std::array<std::vector<MemoryFile>, memory_file_groups> memory_files;
    std::array<std::uint64_t, memory_file_groups> memory_file_bytes{};  // the sizes in each group
    std::vector<HandedFile> handed_files;  // development mode: what the compiler handed over
    std::vector<PackArchive> archives;
    std::uint32_t counted_entries = 0;     // entries of every opened archive
    PackEntryTable entries;
};

}  // namespace nv
