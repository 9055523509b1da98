#include "storage/pack_reader.h"

#include <array>
#include <new>

namespace nv::pack {

bool read_archive_listing(const PackFile& file, ArchiveListing& listing, std::string& error) {
    std::array<std::uint8_t, header_size> bytes{};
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

EntryState verify_entry(const PackFile& file, const DirectoryEntry& entry) {
    const std::uint32_t length = stored_length(entry);
    if (entry.compression > compression_deflated || entry.data_position > file.length() ||
        length > file.length() - entry.data_position) {
        return EntryState::beyond_repair;
    }
    std::vector<std::uint8_t> stored;
    try {
        stored.resize(length);
    } catch (const std::bad_alloc&) {
        return EntryState::beyond_repair;
    }
    if (!file.read_at(entry.data_position, stored.data(), stored.size())) return EntryState::beyond_repair;
    if (check_value(stored) == entry.check) return EntryState::intact;
    RepairRecord record;
    if (!read_repair_record(file, std::uint64_t{entry.data_position} + length, length, record)) {
        return EntryState::beyond_repair;
    }
    return repair_blocks(stored, entry.check, record) == 1 ? EntryState::repairable
                                                           : EntryState::beyond_repair;
}

}  // namespace nv::pack
