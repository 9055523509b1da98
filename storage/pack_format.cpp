/*
 * Implements the archive format's encoding helpers: complemented names, CRC-32 hashes and Adler-32
 * checks through zlib, little-endian u32 fields, and header and directory-entry parse/build pairs
 * that mirror each other field for field. The repair record is an XOR parity block plus one
 * fingerprint per 1024-byte block: make_repair_record builds it over an entry's stored bytes, and
 * repair_blocks takes a buffer whose check value differs, finds blocks whose fingerprint changed,
 * rebuilds their differing bytes from the parity and accepts the result only when the check value
 * then matches.
 */
#include "storage/pack_format.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace nv::pack {

std::string decode_entry_name(std::uint8_t coded_length, std::span<const std::uint8_t> coded_bytes) {
    // The length is capped at the bytes given, so a coded length larger than the span yields a
    // shorter name instead of a read past it.
    const std::size_t length = std::min(decode_name_length(coded_length), coded_bytes.size());
    std::string name(length, '\0');
    // Each stored byte is the complement of the plain one: 'a' (0x61) is stored as 0x9E.
    for (std::size_t i = 0; i < length; ++i) name[i] = static_cast<char>(~coded_bytes[i]);
    return name;
}

std::vector<std::uint8_t> code_name_bytes(std::string_view name) {
    std::vector<std::uint8_t> coded(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        coded[i] = static_cast<std::uint8_t>(~static_cast<std::uint8_t>(name[i]));
    }
    return coded;
}

// The hash covers the name's bytes exactly as given, with no case or separator change.
std::uint32_t name_hash(std::string_view name) {
    return static_cast<std::uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(name.data()), static_cast<uInt>(name.size())));
}

std::uint32_t check_value(std::span<const std::uint8_t> bytes) {
    // adler32 with a null buffer returns the starting value, 1.
    uLong adler = adler32(0L, Z_NULL, 0);
    // adler32 takes at most 4 GiB per call; entries are limited to that by their u32 sizes.
    adler = adler32(adler, bytes.data(), static_cast<uInt>(bytes.size()));
    return static_cast<std::uint32_t>(adler);
}

std::uint16_t block_fingerprint(std::span<const std::uint8_t> block) {
    return static_cast<std::uint16_t>(
        crc32(0L, block.data(), static_cast<uInt>(block.size())) & 0xFFFF);
}

FileType file_type_for_name(std::string_view name) {
    struct Suffix {
        std::string_view text;
        FileType type;
    };
    static constexpr Suffix suffixes[] = {
        {".bmp", FileType::bmp}, {".png", FileType::png},  {".jpg", FileType::jpeg},
        {".jpeg", FileType::jpeg}, {".gif", FileType::gif}, {".wav", FileType::wav},
        {".ogg", FileType::ogg}, {".psd", FileType::psd},
    };
    // ".jpg" and ".jpeg" both give jpeg; a name with none of these suffixes is unknown.
    for (const Suffix& s : suffixes) {
        if (ends_with(name, s.text)) return s.type;
    }
    return FileType::unknown;
}

std::uint32_t read_u32(const std::uint8_t* p) {
    // Little-endian: bytes 01 02 03 04 give 0x04030201.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

void put_u32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

bool parse_header(std::span<const std::uint8_t, header_size> bytes, Header& header) {
    // Only the magic is checked here; version and counts are returned as read, and bytes 16 to 31
    // are ignored.
    if (!std::equal(magic.begin(), magic.end(), bytes.begin())) return false;
    header.version = read_u32(bytes.data() + 4);
    header.entry_count = read_u32(bytes.data() + 8);
    header.directory_size = read_u32(bytes.data() + 12);
    return true;
}

std::array<std::uint8_t, header_size> make_header(const Header& header) {
    // Zero-initialised, so the reserved bytes 16 to 31 are written as zeros.
    std::array<std::uint8_t, header_size> bytes{};
    std::copy(magic.begin(), magic.end(), bytes.begin());
    put_u32(bytes.data() + 4, header.version);
    put_u32(bytes.data() + 8, header.entry_count);
    put_u32(bytes.data() + 12, header.directory_size);
    return bytes;
}

bool parse_directory_entry(std::span<const std::uint8_t> directory, std::size_t& offset,
                           DirectoryEntry& entry) {
    // The fixed part is checked first because the length byte at p[4] must lie inside the
    // directory before it is read.
    if (offset > directory.size() || directory.size() - offset < entry_fixed_size) return false;
    const std::uint8_t* p = directory.data() + offset;
    const std::size_t length = decode_name_length(p[4]);
    // Second check once the name length is known: a 10-byte name needs 33 bytes from `offset`.
    if (directory.size() - offset < directory_entry_size(length)) return false;
    entry.offset = static_cast<std::uint32_t>(offset);
    entry.hash = read_u32(p);
    entry.name = decode_entry_name(p[4], std::span(p + 5, length));
    // After the hash (4 bytes), length byte and name come type, compression and four u32 at +2,
    // +6, +10 and +14, 18 bytes, which makes the 23 fixed bytes.
    p += 5 + length;
    entry.file_type = p[0];
    entry.compression = p[1];
    entry.size = read_u32(p + 2);
    entry.stored_size = read_u32(p + 6);
    entry.data_position = read_u32(p + 10);
    entry.check = read_u32(p + 14);
    offset += directory_entry_size(length);
    return true;
}

void append_directory_entry(std::vector<std::uint8_t>& directory, const DirectoryEntry& entry) {
    const std::size_t start = directory.size();
    // The entry is sized first and then filled in place, field by field in parse_directory_entry's
    // order.
    directory.resize(start + directory_entry_size(entry.name.size()));
    std::uint8_t* p = directory.data() + start;
    put_u32(p, entry.hash);
    p[4] = encode_name_length(entry.name.size());
    const std::vector<std::uint8_t> coded = code_name_bytes(entry.name);
    std::copy(coded.begin(), coded.end(), p + 5);
    p += 5 + entry.name.size();
    p[0] = entry.file_type;
    p[1] = entry.compression;
    put_u32(p + 2, entry.size);
    put_u32(p + 6, entry.stored_size);
    put_u32(p + 10, entry.data_position);
    put_u32(p + 14, entry.check);
}

std::uint32_t block_count(std::size_t length) {
    // Rounds up: 2500 bytes give 3 blocks, 0 bytes give 0.
    return static_cast<std::uint32_t>((length + block_size - 1) / block_size);
}

std::vector<std::uint8_t> make_repair_record(std::span<const std::uint8_t> stored, bool with_parity) {
    // Without parity the record is just the 8 fixed bytes with parity length and block count both
    // zero.
    const std::uint32_t blocks = with_parity ? block_count(stored.size()) : 0;
    std::vector<std::uint8_t> record(repair_record_fixed_size);
    put_u32(record.data(), with_parity ? block_size : 0);
    put_u32(record.data() + 4, blocks);
    if (!with_parity) return record;
    // Fingerprints then parity: 2500 stored bytes give 8 + 6 + 1024 = 1038 bytes.
    record.resize(repair_record_fixed_size + 2 * static_cast<std::size_t>(blocks) + block_size);
    std::uint8_t* fingerprints = record.data() + repair_record_fixed_size;
    std::uint8_t* parity = fingerprints + 2 * static_cast<std::size_t>(blocks);
    for (std::uint32_t j = 0; j < blocks; ++j) {
        const std::size_t start = static_cast<std::size_t>(j) * block_size;
        // The last block may be short; it adds to the parity only over its own bytes, as if padded
        // with zeros.
        const auto block = stored.subspan(start, std::min<std::size_t>(block_size, stored.size() - start));
        const std::uint16_t f = block_fingerprint(block);
        // Each fingerprint is stored low byte first.
        fingerprints[2 * j] = static_cast<std::uint8_t>(f);
        fingerprints[2 * j + 1] = static_cast<std::uint8_t>(f >> 8);
        for (std::size_t k = 0; k < block.size(); ++k) parity[k] ^= block[k];
    }
    return record;
}

int repair_blocks(std::span<std::uint8_t> buffer, std::uint32_t check, const RepairRecord& record) {
    const std::uint32_t blocks = block_count(buffer.size());
    // A record whose sizes do not match this buffer's block count cannot be applied.
    if (record.parity_length != block_size || record.parity.size() != block_size ||
        record.fingerprints.size() != blocks) {
        return -1;
    }
    const auto block_at = [&](std::uint32_t j) {
        const std::size_t start = static_cast<std::size_t>(j) * block_size;
        return buffer.subspan(start, std::min<std::size_t>(block_size, buffer.size() - start));
    };

    // The parity of the damaged bytes: positions where it differs from the stored parity are
    // the positions that changed.
    std::array<std::uint8_t, block_size> current{};
    for (std::uint32_t j = 0; j < blocks; ++j) {
        const auto block = block_at(j);
        for (std::size_t k = 0; k < block.size(); ++k) current[k] ^= block[k];
    }
    std::vector<std::size_t> changed;
    for (std::size_t k = 0; k < block_size; ++k) {
        if (current[k] != record.parity[k]) changed.push_back(k);
    }

    for (std::uint32_t j = 0; j < blocks; ++j) {
        auto damaged = block_at(j);
        // A block whose fingerprint matches is taken as intact and left alone.
        if (block_fingerprint(damaged) == record.fingerprints[j]) continue;
        for (const std::size_t k : changed) {
            // `changed` is in ascending order, so positions past a short last block end the loop.
            if (k >= damaged.size()) break;
            // The other blocks' XOR at k is the running parity without this block's byte;
            // keeping `current` up to date makes each byte one step instead of a pass over
            // every block.
            const std::uint8_t rebuilt = record.parity[k] ^ current[k] ^ damaged[k];
            // Folding the new byte into `current` keeps it equal to the XOR of the buffer as it
            // now stands.
            current[k] ^= damaged[k] ^ rebuilt;
            damaged[k] = rebuilt;
        }
    }
    // The Adler-32 over the whole buffer alone decides whether the rebuild counts as a repair.
    return check_value(buffer) == check ? 1 : -1;
}

}  // namespace nv::pack
