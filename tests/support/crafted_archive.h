// Archives written byte by byte, for tests that need what the archive writer refuses to make
// (names with NUL bytes, wrong name hashes or sizes) or many entries fast. No repair data.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "storage/pack_format.h"

namespace nv::test {

// One entry: its data is stored as given, or as the zlib stream from compress2 when deflate is
// set.
struct CraftedEntry {
    std::string name;
    std::vector<std::uint8_t> data;
    bool deflate = false;
    std::optional<std::uint32_t> hash;  // the stored name hash; the name's CRC-32 when absent
    std::int64_t size_change = 0;       // added to the declared size
};

inline void write_crafted_archive(const std::string& path, const std::vector<CraftedEntry>& entries) {
    std::vector<std::uint8_t> directory;
    std::vector<std::vector<std::uint8_t>> stored(entries.size());
    // The whole directory size is summed first because every data position lies past it: the first
    // entry's data starts at header_size plus that sum.
    std::size_t directory_size = 0;
    for (const CraftedEntry& c : entries) directory_size += pack::directory_entry_size(c.name.size());
    std::uint64_t position = pack::header_size + directory_size;
    // Every entry's stored bytes are followed by this one repair record, which carries no data, so
    // each position also steps over its size. For example, a first entry of 10 stored bytes puts
    // the second at header_size + directory_size + 10 + no_repair.size().
    const std::vector<std::uint8_t> no_repair = pack::make_repair_record({}, false);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const CraftedEntry& c = entries[i];
        if (c.deflate) {
            uLongf length = compressBound(static_cast<uLong>(c.data.size()));
            stored[i].resize(length);
            compress2(stored[i].data(), &length, c.data.data(), static_cast<uLong>(c.data.size()), Z_DEFAULT_COMPRESSION);
            stored[i].resize(length);
        } else {
            stored[i] = c.data;
        }
        pack::DirectoryEntry entry;
        // An explicit hash goes into the directory as it is, which lets a test store a hash that
        // does not match the name.
        entry.hash = c.hash.value_or(pack::name_hash(c.name));
        entry.name = c.name;
        entry.compression = c.deflate ? pack::compression_deflated : pack::compression_stored;
        // The declared size is the data's length plus size_change, worked out in 64 bits before
        // the cast; the stored size stays the real length.
        entry.size = static_cast<std::uint32_t>(static_cast<std::int64_t>(c.data.size()) + c.size_change);
        entry.stored_size = static_cast<std::uint32_t>(stored[i].size());
        entry.data_position = static_cast<std::uint32_t>(position);
        // The check value covers the stored bytes, so for a deflated entry it is taken over the
        // zlib stream, not over the data.
        entry.check = pack::check_value(stored[i]);
        pack::append_directory_entry(directory, entry);
        position += stored[i].size() + no_repair.size();
    }
    pack::Header header;
    header.entry_count = static_cast<std::uint32_t>(entries.size());
    // The header's directory size is taken from the bytes actually appended.
    header.directory_size = static_cast<std::uint32_t>(directory.size());
    const auto head = pack::make_header(header);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
    out.write(reinterpret_cast<const char*>(directory.data()), static_cast<std::streamsize>(directory.size()));
    for (const std::vector<std::uint8_t>& bytes : stored) {
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.write(reinterpret_cast<const char*>(no_repair.data()), static_cast<std::streamsize>(no_repair.size()));
    }
}

}  // namespace nv::test
