// The tables the file access layer searches.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "storage/data_file.h"

namespace nv {

// One pack archive in opening order.
struct PackArchive {
    std::string name;       // Shift-JIS, lowered, "\" separators: how messages name it
    std::string host_path;  // what is opened (the executable in embedded mode)
    bool update = false;    // one of update1.vpf .. update9.vpf
};

// A name with the hash it is found under. Many names can share a CRC-32 (an archive can be made
// so that all of its names do), so the tables below are keyed by the whole name.
struct PackNameKey {
    std::uint32_t hash = 0;
    std::string name;

    bool operator==(const PackNameKey&) const = default;
};

struct PackNameKeyHash {
    std::size_t operator()(std::uint32_t hash, std::string_view name) const noexcept {
        return std::hash<std::string_view>{}(name) ^ (static_cast<std::size_t>(hash) * 0x9E3779B97F4A7C15u);
    }
    std::size_t operator()(const PackNameKey& key) const noexcept { return (*this)(key.hash, key.name); }
};

// The global entry table: parallel arrays sorted by hash once every archive is indexed.
struct PackEntryTable {
    std::vector<std::uint32_t> hashes;     // name hash, or its logical negation once replaced
    std::vector<int> archives;             // index in the archive list
    std::vector<std::uint32_t> positions;  // position of the coded name-length byte
    std::vector<std::uint8_t> types;       // the file type byte after the name
    // For each hash and name with its letters lowered, the first entry of the table holding
    // them: the entry a walk over the entries of equal hash, comparing names with letter case
    // ignored, would stop at, found in one step however many names share the hash.
    std::unordered_map<PackNameKey, std::uint32_t, PackNameKeyHash> by_name;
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
