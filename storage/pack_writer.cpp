/*
 * Writes an archive in three steps. open validates every name and reserves room at the front for
 * the header and directory, sized from the name lengths. add writes each entry's stored bytes and
 * repair record at `end_` and fills the matching DirectoryEntry. finish writes the header and
 * directory into the reserved room and closes the file. The calls must come in that order, with
 * add once per name in the names' order. A writer destroyed before finish removes its file.
 * write_archive runs this sequence for entries held in memory.
 */
#include "storage/pack_writer.h"

#include <zlib.h>

#include <algorithm>

#include "storage/names.h"

namespace nv::pack {

namespace {

// Sizes and positions are stored as 32-bit values, so this is the largest any of them can hold.
constexpr std::uint64_t max_position = 0xFFFFFFFFu;

}  // namespace

// The checks run in order and the first problem found is returned. The length limit counts bytes,
// not characters.
std::string entry_name_problem(std::string_view name) {
    if (name.empty()) return "empty name";
    // The file system ends a name at its first NUL, so two entries could be one file there.
    if (name.find('\0') != std::string_view::npos) return "name with a NUL byte";
    if (name.size() > max_name_length) {
        return "name longer than " + std::to_string(max_name_length) + " bytes";
    }
    return {};
}

// file_ is non-null only between a successful open and the close in finish, so an unfinished
// archive is closed and deleted here.
ArchiveWriter::~ArchiveWriter() {
    if (file_ != nullptr) {
        std::fclose(file_);
        std::remove(path_.c_str());  // an unfinished archive is not left behind
    }
}

// Each write seeks to an absolute position, which lets finish write the header and directory in
// front of data written earlier. A short write counts as failure.
bool ArchiveWriter::write_at(std::uint64_t position, std::span<const std::uint8_t> bytes,
                             std::string& error) {
    if (std::fseek(file_, static_cast<long>(position), SEEK_SET) != 0 ||
        std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
        error = "cannot write " + path_;
        return false;
    }
    return true;
}

// All validation happens before the file is created, so a rejected name list leaves no file
// behind.
bool ArchiveWriter::open(const std::string& path, std::vector<std::string> names, std::string& error) {
    if (names.size() > max_entries) {
        error = "too many entries: " + std::to_string(names.size()) + " (the format allows " +
                std::to_string(max_entries) + ")";
        return false;
    }
    std::vector<std::string> lowered;
    std::uint64_t directory_size = 0;
    for (const std::string& name : names) {
        if (const std::string problem = entry_name_problem(name); !problem.empty()) {
            error = problem + ": " + name;
            return false;
        }
        lowered.push_back(lowered_name(name));
        directory_size += directory_entry_size(name.size());
    }
    // Lookups ignore letter case, so names that differ only in case would shadow each other.
    std::vector<std::size_t> order(names.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Sorting indices by lowered name puts case-only duplicates next to each other. "A.png" and
    // "a.png" both lower to "a.png", and the error names the later one in sorted order.
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return lowered[a] < lowered[b]; });
    for (std::size_t i = 1; i < order.size(); ++i) {
        if (lowered[order[i]] == lowered[order[i - 1]]) {
            error = "duplicate entry name: " + names[order[i]];
            return false;
        }
    }

    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) {
        error = "cannot create " + path;
        return false;
    }
    path_ = path;
    entries_.clear();
    // The hash and file type are derived before each name is moved. Entries keep the names' order,
    // which is the order add() fills them.
    for (std::string& name : names) {
        DirectoryEntry entry;
        entry.hash = name_hash(name);
        entry.file_type = static_cast<std::uint8_t>(file_type_for_name(name));
        entry.name = std::move(name);
        entries_.push_back(std::move(entry));
    }
    added_ = 0;
    directory_size_ = static_cast<std::uint32_t>(directory_size);
    // Entry data starts right after the header and directory, so the first add writes at
    // header_size plus the directory size.
    end_ = header_size + directory_size;
    return true;
}

bool ArchiveWriter::add(std::span<const std::uint8_t> data, const EntryOptions& options,
                        std::string& error) {
    // `added_` indexes the next entry to fill, so a call beyond the announced names is refused.
    if (added_ >= entries_.size()) {
        error = "more entries added than announced";
        return false;
    }
    DirectoryEntry& entry = entries_[added_];
    if (data.size() > max_position) {
        error = entry.name + " is larger than 4 GiB, the limit of the format";
        return false;
    }
    std::vector<std::uint8_t> deflated;
    if (options.compression != Compression::store) {
        // compressBound gives the worst-case output, and the buffer is then shrunk to the real
        // length. compress2 writes the zlib format that the reader inflates.
        uLongf length = compressBound(static_cast<uLong>(data.size()));
        deflated.resize(length);
        if (compress2(deflated.data(), &length, data.data(), static_cast<uLong>(data.size()),
                      Z_DEFAULT_COMPRESSION) != Z_OK) {
            error = "cannot deflate " + entry.name;
            return false;
        }
        deflated.resize(length);
    }
    // `automatic` keeps the deflated form only when it is strictly smaller: 1000 bytes that
    // deflate to 1000 are stored. `deflate` keeps it even when it is larger.
    const bool use_deflated = options.compression == Compression::deflate ||
                              (options.compression == Compression::automatic && deflated.size() < data.size());
    const std::span<const std::uint8_t> stored = use_deflated ? std::span<const std::uint8_t>(deflated) : data;
    // The repair record and the check value cover the stored bytes, because those are the bytes
    // the reader checks and mends.
    const std::vector<std::uint8_t> record = make_repair_record(stored, options.repair);

    // Checking before writing keeps every position within 32 bits, so the data_position cast below
    // is exact.
    if (end_ + stored.size() + record.size() > max_position) {
        error = "the archive would pass 4 GiB, the limit of the format";
        return false;
    }
    entry.compression = use_deflated ? compression_deflated : compression_stored;
    entry.size = static_cast<std::uint32_t>(data.size());
    entry.stored_size = static_cast<std::uint32_t>(stored.size());
    entry.data_position = static_cast<std::uint32_t>(end_);
    entry.check = check_value(stored);
    // The record is written directly after the stored bytes, where the reader looks for it at the
    // data position plus the stored length.
    if (!write_at(end_, stored, error) || !write_at(end_ + stored.size(), record, error)) return false;
    // `end_` and `added_` advance only after both writes succeed.
    end_ += stored.size() + record.size();
    ++added_;
    return true;
}

bool ArchiveWriter::finish(std::string& error) {
    if (added_ != entries_.size()) {
        error = "not every entry was added";
        return false;
    }
    std::vector<std::uint8_t> directory;
    // The directory size was computed in open, so the buffer is reserved once.
    directory.reserve(directory_size_);
    for (const DirectoryEntry& entry : entries_) append_directory_entry(directory, entry);
    Header header;
    header.entry_count = static_cast<std::uint32_t>(entries_.size());
    header.directory_size = directory_size_;
    const auto head = make_header(header);
    // The header goes at 0 and the directory right after it, into the space open reserved.
    if (!write_at(0, head, error) || !write_at(header_size, directory, error)) return false;
    // fclose flushes buffered writes, so its failure also counts as a failed archive. file_ is
    // nulled so the destructor leaves a finished archive in place.
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!closed) {
        error = "cannot write " + path_;
        std::remove(path_.c_str());
        return false;
    }
    return true;
}

// Any failure returns false before finish, and the writer's destructor then removes the partial
// file.
bool write_archive(const std::string& path, const std::vector<EntrySource>& entries, std::string& error) {
    std::vector<std::string> names;
    for (const EntrySource& e : entries) names.push_back(e.name);
    ArchiveWriter writer;
    if (!writer.open(path, std::move(names), error)) return false;
    for (const EntrySource& e : entries) {
        if (!writer.add(e.data, e.options, error)) return false;
    }
    return writer.finish(error);
}

}  // namespace nv::pack
