// The pack archive format (".vpf"): byte layout, the name-length permutation, checksums and the
// repair record. The one definition read by the engine and written by nvpack.
//
// Layout (little-endian; positions counted from the archive start, which in embedded mode lies
// inside the executable):
//   header      32 bytes: "VPF\0", format version, entry count, directory size, 16 reserved
//   directory   entry count entries of 23 + L bytes: name hash (CRC-32 of the plain name),
//               coded name length, L complemented name bytes, file type, compression,
//               size, stored size, data position, check value (Adler-32 of the stored bytes)
//   entry data  at each data position: the stored bytes, then the repair record:
//               parity length (0 or 1024), block count n, n 16-bit block fingerprints,
//               the parity block
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "storage/data_file.h"

namespace nv::pack {

constexpr std::array<std::uint8_t, 4> magic{'V', 'P', 'F', 0};
constexpr std::uint32_t writer_version = 466;   // what nvpack writes
constexpr std::uint32_t oldest_version = 234;   // older archives are refused
constexpr std::size_t header_size = 32;
constexpr std::size_t entry_fixed_size = 23;    // a directory entry without its name bytes
constexpr std::size_t max_name_length = 255;    // the name length is one byte
constexpr std::size_t entry_header_size = 17;   // compression flag and four u32 after the type
constexpr std::uint32_t block_size = 1024;      // repair granularity and parity length
constexpr std::size_t repair_record_fixed_size = 8;

// Limits of the engine's search and tables.
constexpr int max_archives = 100;
constexpr std::uint32_t max_entries = 100000;
constexpr int max_folders = 1000;
constexpr int max_folder_depth = 32;
constexpr int update_slots = 9;                 // update1.vpf .. update9.vpf

constexpr std::uint8_t compression_stored = 0;
constexpr std::uint8_t compression_deflated = 1;

// The entry whose presence switches the engine to packed mode.
constexpr std::string_view configuration_entry = "nvbin\\nvcfg.vbn";

// The name-length permutation: the identity with thirteen fixed exchanges. A directory entry
// stores 255 minus the position of the name length in this table.
constexpr std::array<std::uint8_t, 256> make_name_length_permutation() {
    std::array<std::uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) table[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    constexpr std::uint8_t exchanges[13][2] = {
        {3, 201},  {17, 94},  {28, 250}, {41, 133}, {55, 7},   {62, 180}, {76, 119},
        {88, 12},  {101, 230}, {143, 66}, {159, 33}, {172, 214}, {197, 240},
    };
    for (const auto& pair : exchanges) {
        const std::uint8_t a = table[pair[0]];
        table[pair[0]] = table[pair[1]];
        table[pair[1]] = a;
    }
    return table;
}
inline constexpr std::array<std::uint8_t, 256> name_length_permutation =
    make_name_length_permutation();

constexpr std::size_t decode_name_length(std::uint8_t coded) {
    return name_length_permutation[static_cast<std::size_t>(255 - coded)];
}
constexpr std::uint8_t encode_name_length(std::size_t length) {
    for (std::size_t i = 0; i < 256; ++i) {
        if (name_length_permutation[i] == length) return static_cast<std::uint8_t>(255 - i);
    }
    return 0;  // unreachable for lengths up to 255: the table is a permutation
}

// decode entry name: the plain name from the coded length byte and the stored (complemented)
// bytes; `coded_bytes` must hold at least the decoded length.
std::string decode_entry_name(std::uint8_t coded_length, std::span<const std::uint8_t> coded_bytes);

// The stored form of a name: complemented bytes (the length byte is written separately).
std::vector<std::uint8_t> code_name_bytes(std::string_view name);

std::uint32_t name_hash(std::string_view name);                  // CRC-32
std::uint32_t check_value(std::span<const std::uint8_t> bytes);  // Adler-32 from 1
std::uint16_t block_fingerprint(std::span<const std::uint8_t> block);  // low 16 bits of CRC-32

// The type byte an entry gets from its file name's extension.
FileType file_type_for_name(std::string_view name);

std::uint32_t read_u32(const std::uint8_t* p);
void put_u32(std::uint8_t* p, std::uint32_t v);

struct Header {
    std::uint32_t version = writer_version;
    std::uint32_t entry_count = 0;
    std::uint32_t directory_size = 0;
};

// False when the bytes do not start with the magic.
bool parse_header(std::span<const std::uint8_t, header_size> bytes, Header& header);
std::array<std::uint8_t, header_size> make_header(const Header& header);

struct DirectoryEntry {
    std::uint32_t hash = 0;
    std::string name;               // plain name, Shift-JIS, "\" separators
    std::uint8_t file_type = 0;
    std::uint8_t compression = compression_stored;
    std::uint32_t size = 0;         // after decompression
    std::uint32_t stored_size = 0;
    std::uint32_t data_position = 0;
    std::uint32_t check = 0;
    std::uint32_t offset = 0;       // where the entry starts inside the directory
};

constexpr std::size_t directory_entry_size(std::size_t name_length) {
    return entry_fixed_size + name_length;
}

// Reads the entry at `offset` and advances it; false when the entry runs past the directory.
bool parse_directory_entry(std::span<const std::uint8_t> directory, std::size_t& offset,
                           DirectoryEntry& entry);
// Appends an entry (name at most max_name_length bytes).
void append_directory_entry(std::vector<std::uint8_t>& directory, const DirectoryEntry& entry);

// The redundancy stored after an entry's bytes.
struct RepairRecord {
    std::uint32_t parity_length = 0;              // 0: no repair data
    std::vector<std::uint16_t> fingerprints;      // one per 1024-byte block
    std::vector<std::uint8_t> parity;             // parity_length bytes
};

std::uint32_t block_count(std::size_t length);

// The record for `stored`; without parity it holds only the zero parity length and block count.
std::vector<std::uint8_t> make_repair_record(std::span<const std::uint8_t> stored, bool with_parity);

// Tries to bring `buffer` back to `check` from the record: finds the blocks whose fingerprint
// differs and rebuilds their bytes from the parity. 1 repaired, -1 not repairable. The caller
// has already found that the check value differs.
int repair_blocks(std::span<std::uint8_t> buffer, std::uint32_t check, const RepairRecord& record);

}  // namespace nv::pack
