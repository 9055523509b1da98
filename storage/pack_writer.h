// Writing pack archives (nvpack, and the tests that need archives). The layout is the one of
// storage/pack_format.h; entries are written one at a time, so an archive of a large folder
// never has to fit in memory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "storage/pack_format.h"

namespace nv::pack {

enum class Compression {
    automatic,  // deflated when that is smaller, else stored
    store,
    deflate,
};

struct EntryOptions {
    Compression compression = Compression::automatic;
    bool repair = true;  // fingerprints and parity after the stored bytes
};

class ArchiveWriter {
public:
    ArchiveWriter() = default;
    ~ArchiveWriter();
    ArchiveWriter(const ArchiveWriter&) = delete;
    ArchiveWriter& operator=(const ArchiveWriter&) = delete;

    // Starts an archive at `path` holding the entries `names` (Shift-JIS, "\" separators), whose
    // data is then given to add() in the same order. False with `error` set on bad names, too
    // many entries or a file that cannot be created.
    bool open(const std::string& path, std::vector<std::string> names, std::string& error);

    // Writes the next entry's data.
    bool add(std::span<const std::uint8_t> data, const EntryOptions& options, std::string& error);

    // Writes the directory; every entry must have been added.
    bool finish(std::string& error);

    const std::vector<DirectoryEntry>& entries() const { return entries_; }

private:
    bool write_at(std::uint64_t position, std::span<const std::uint8_t> bytes, std::string& error);

    std::FILE* file_ = nullptr;
    std::string path_;
    std::vector<DirectoryEntry> entries_;
    std::size_t added_ = 0;
    std::uint64_t end_ = 0;             // where the next entry's data goes
    std::uint32_t directory_size_ = 0;
};

// A check that a name can be an entry name; "" when it can, else the reason.
std::string entry_name_problem(std::string_view name);

// One entry of a whole archive written in one call.
struct EntrySource {
    std::string name;
    std::vector<std::uint8_t> data;
    EntryOptions options;
};

bool write_archive(const std::string& path, const std::vector<EntrySource>& entries, std::string& error);

}  // namespace nv::pack
