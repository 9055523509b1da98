/*
 * Reads an archive's header and directory, and reads one entry's bytes with an integrity check.
 * read_entry_data dispatches on compression to read_stored or read_deflated. Both bound their
 * sizes by the file's length before allocating. When the check value does not match, they consult
 * the repair record that sits directly after the stored bytes. Every outcome passes through
 * `ended`, which empties the output on failure, so a caller gets either the whole data or nothing.
 */
#include "storage/pack_reader.h"

#include <array>
#include <new>

#include "storage/pack_inflate.h"

namespace nv::pack {

bool read_archive_listing(const PackFile& file, ArchiveListing& listing, std::string& error) {
    std::array<std::uint8_t, header_size> bytes{};
    // A failed read and an unparsable header both give the same "not a pack archive" error.
    if (!file.read_at(0, bytes.data(), bytes.size()) || !parse_header(bytes, listing.header)) {
        error = "not a pack archive (no \"VPF\" header)";
        return false;
    }
    const Header& h = listing.header;
    if (h.version < oldest_version) {
        error = "archive format version " + std::to_string(h.version) + " is older than " +
                std::to_string(oldest_version);
        return false;
    }
    // The directory size is limited both by what the file holds after the header and by what
    // max_entries names of the longest length would need. A damaged header therefore cannot
    // request a huge allocation.
    if (h.entry_count > max_entries || h.directory_size > file.length() - header_size ||
        h.directory_size > max_entries * directory_entry_size(max_name_length)) {
        error = "the archive header is damaged (entry count or directory size out of range)";
        return false;
    }
    std::vector<std::uint8_t> directory(h.directory_size);
    if (!file.read_at(header_size, directory.data(), directory.size())) {
        error = "the directory is cut off";
        return false;
    }
    listing.entries.clear();
    std::size_t offset = 0;
    // parse_directory_entry advances `offset` through the directory buffer. The first entry that
    // fails to parse stops the loop, and the error reports its index.
    for (std::uint32_t i = 0; i < h.entry_count; ++i) {
        DirectoryEntry entry;
        if (!parse_directory_entry(directory, offset, entry)) {
            error = "the directory is damaged at entry " + std::to_string(i);
            return false;
        }
        listing.entries.push_back(std::move(entry));
    }
    return true;
}

// The fixed part must give a parity length equal to block_size and exactly block_count(length)
// blocks, or the record is rejected. Then one read takes 2 bytes per block of fingerprints
// followed by block_size bytes of parity.
bool read_repair_record(const PackFile& file, std::uint64_t position, std::size_t length,
                        RepairRecord& record) {
    std::uint8_t fixed[repair_record_fixed_size];
    if (!file.read_at(position, fixed, sizeof fixed)) return false;
    record.parity_length = read_u32(fixed);
    const std::uint32_t blocks = read_u32(fixed + 4);
    if (record.parity_length != block_size || blocks != block_count(length)) return false;
    try {
        std::vector<std::uint8_t> bytes(2 * static_cast<std::size_t>(blocks) + block_size);
        if (!file.read_at(position + sizeof fixed, bytes.data(), bytes.size())) return false;
        record.fingerprints.resize(blocks);
        for (std::uint32_t j = 0; j < blocks; ++j) {
            // Fingerprints are little-endian: the bytes 0x34, 0x12 give 0x1234.
            record.fingerprints[j] = static_cast<std::uint16_t>(bytes[2 * j] | (bytes[2 * j + 1] << 8));
        }
        record.parity.assign(bytes.end() - block_size, bytes.end());
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

std::uint32_t stored_length(const DirectoryEntry& entry) {
    return entry.compression == compression_deflated ? entry.stored_size : entry.size;
}

namespace {

// Checks `buffer` against `check` and repairs it from the record at `record_position` when
// needed. 0 intact, 1 repaired, -1 damaged beyond repair; `read` notes what was tried.
int check_and_repair(const PackFile& file, std::uint64_t record_position, std::span<std::uint8_t> buffer,
                     std::uint32_t check, EntryRead& read) {
    // An intact buffer returns here without touching the file.
    if (check_value(buffer) == check) return 0;
    std::uint8_t parity_length[4];
    // A parity length of 0 marks an entry written without repair data. It fails without setting
    // repair_tried.
    if (!file.read_at(record_position, parity_length, 4) || read_u32(parity_length) == 0) return -1;
    RepairRecord record;
    if (!read_repair_record(file, record_position, buffer.size(), record)) return -1;
    read.repair_tried = true;
    // repair_blocks mends `buffer` in place. Only a result of 1 counts as repaired.
    if (repair_blocks(buffer, check, record) != 1) return -1;
    read.repaired = true;
    return 1;
}

// A buffer of `size` bytes; false when memory is exhausted.
bool allocate(std::vector<std::uint8_t>& buffer, std::size_t size) {
    try {
        buffer.resize(size);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

EntryRead ended(EntryRead read, EntryReadResult result, std::vector<std::uint8_t>& out) {
    read.result = result;
    // Failure empties `out`, so partly read or partly inflated bytes never reach the caller.
    if (result != EntryReadResult::ok) out.clear();
    return read;
}

EntryRead read_stored(const PackFile& file, const DirectoryEntry& entry, std::vector<std::uint8_t>& out) {
    EntryRead read;
    // The size is checked against the file before anything is allocated.
    if (entry.data_position > file.length() || entry.size > file.length() - entry.data_position) {
        return ended(read, EntryReadResult::damaged, out);
    }
    // The size was bounded by the file's length above, so this allocation can exceed the file only
    // through a wrong length.
    if (!allocate(out, entry.size)) return ended(read, EntryReadResult::out_of_memory, out);
    if (!file.read_at(entry.data_position, out.data(), out.size())) return ended(read, EntryReadResult::damaged, out);
    // The repair record follows the `size` stored bytes. Example: data at 1000 holding 200 bytes
    // puts the record at 1200.
    if (check_and_repair(file, std::uint64_t{entry.data_position} + entry.size, out, entry.check, read) < 0) {
        return ended(read, EntryReadResult::damaged, out);
    }
    return ended(read, EntryReadResult::ok, out);
}

// Deflated entries are bounded twice: by the file's length and by how far `stored_size` bytes
// could inflate. Both checks run before the stored bytes are allocated. The check runs on the
// stored bytes, and only when inflating fails.
EntryRead read_deflated(const PackFile& file, const DirectoryEntry& entry, std::vector<std::uint8_t>& out) {
    EntryRead read;
    if (entry.data_position > file.length() || entry.stored_size > file.length() - entry.data_position ||
        !inflated_size_possible(entry.stored_size, entry.size)) {
        return ended(read, EntryReadResult::damaged, out);
    }
    std::vector<std::uint8_t> stored;
    if (!allocate(stored, entry.stored_size)) return ended(read, EntryReadResult::out_of_memory, out);
    if (!file.read_at(entry.data_position, stored.data(), stored.size())) {
        return ended(read, EntryReadResult::damaged, out);
    }
    InflateResult inflated = inflate_entry(stored, entry.size, out);
    if (inflated == InflateResult::damaged || inflated == InflateResult::too_large) {
        // A damaged stream can fail either way; the check decides whether it was damage.
        const int checked =
            check_and_repair(file, std::uint64_t{entry.data_position} + entry.stored_size, stored, entry.check, read);
        if (checked < 0) return ended(read, EntryReadResult::damaged, out);
        // A repair changes the stored bytes, so they are inflated again. An intact stream that
        // gave too_large is not retried and keeps that result.
        if (checked == 1 || inflated == InflateResult::damaged) inflated = inflate_entry(stored, entry.size, out);
    }
    switch (inflated) {
    case InflateResult::ended:
        // A stream that ends short of the declared size is damage. Example: declared 500, and the
        // stream ends after 480 bytes.
        return ended(read, out.size() == entry.size ? EntryReadResult::ok : EntryReadResult::damaged, out);
    case InflateResult::damaged: return ended(read, EntryReadResult::damaged, out);
    case InflateResult::too_large: return ended(read, EntryReadResult::too_large, out);
    case InflateResult::out_of_memory: return ended(read, EntryReadResult::out_of_memory, out);
    // `failed` falls through to inflate_failed below, and so does any value outside the
    // enumerators.
    case InflateResult::failed: break;
    }
    return ended(read, EntryReadResult::inflate_failed, out);
}

}  // namespace

EntryRead read_entry_data(const PackFile& file, const DirectoryEntry& entry, std::vector<std::uint8_t>& out) {
    // Clearing first means an unknown compression also returns an empty `out`, and both readers
    // start from an empty buffer.
    out.clear();
    if (entry.compression == compression_stored) return read_stored(file, entry, out);
    if (entry.compression == compression_deflated) return read_deflated(file, entry, out);
    EntryRead read;
    read.result = EntryReadResult::unknown_compression;
    return read;
}

}  // namespace nv::pack
