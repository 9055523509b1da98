/*
 * Reads and writes image set files. read_image_set checks the header, the tables, each entry's
 * extent and overlaps, in that order. Only after every check passes does it unscramble the blocks
 * in place and move the file into the result. write_image_set builds the header and zeroed tables
 * first, then appends each entry's blocks, filling its table slots as it goes and scrambling each
 * block after copying it. scramble_block is its own inverse, so reading and writing share it.
 */
#include "graphics/image_set_format.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace nv::image_set {

namespace {

// Little-endian and unchecked: the caller must make sure at + 4 <= data.size().
std::uint32_t read_u32(const std::vector<std::uint8_t>& data, std::size_t at) {
    return static_cast<std::uint32_t>(data[at]) | static_cast<std::uint32_t>(data[at + 1]) << 8 |
           static_cast<std::uint32_t>(data[at + 2]) << 16 | static_cast<std::uint32_t>(data[at + 3]) << 24;
}

void write_u32(std::vector<std::uint8_t>& data, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) data[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

void scramble_block(std::span<std::uint8_t> block) {
    // i & 15 counts from the block's own start, so the pattern restarts in each block; byte 17 of
    // a block uses pattern[1].
    for (std::size_t i = 0; i < block.size(); ++i) block[i] ^= scramble_pattern[i & 15];
}

const char* describe(ReadProblem problem) {
    switch (problem) {
    case ReadProblem::none: return "no problem";
    case ReadProblem::too_short: return "the file is shorter than the image set header";
    case ReadProblem::tables_outside: return "the entry tables do not fit in the file";
    case ReadProblem::entry_outside: return "an entry lies outside the file's picture data";
    case ReadProblem::entries_overlap: return "two entries share bytes";
    }
    return "unknown problem";
}

ReadProblem read_image_set(std::vector<std::uint8_t> file, ImageSetFile& out) {
    out = ImageSetFile{};
    if (file.size() < header_size) return ReadProblem::too_short;
    // Held in 64 bits so that count * 12 cannot wrap. Even a count of 0xFFFFFFFF only gives a
    // tables_end that no file reaches, and it is refused as tables_outside.
    const std::uint64_t count = read_u32(file, count_offset);
    // The count is checked against the file before any table is sized from it.
    const std::uint64_t tables_end = header_size + count * table_entry_size;
    if (tables_end > file.size()) return ReadProblem::tables_outside;

    // Sized only after tables_end <= file.size(), so there are at most (size - 32) / 12 entries.
    std::vector<EntryTable> entries(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EntryTable& e = entries[i];
        e.offset = read_u32(file, header_size + 4 * i);
        // With N = 2, offsets are at 32 and 36, colour lengths at 40 and 44, alpha lengths at 48
        // and 52, and tables_end is 56.
        e.colour_length = read_u32(file, header_size + 4 * (count + i));
        e.alpha_length = read_u32(file, header_size + 4 * (2 * count + i));
        const std::uint64_t end = std::uint64_t{e.offset} + e.colour_length + e.alpha_length;
        // The 64-bit sum keeps lengths near 4 GiB from wrapping. An offset below tables_end would
        // reach into the header or tables. An early return leaves `out` as reset above.
        if (e.offset < tables_end || end > file.size()) return ReadProblem::entry_outside;
    }

    // Entries sharing bytes would be unscrambled twice and come out scrambled again.
    std::vector<const EntryTable*> by_offset;
    by_offset.reserve(entries.size());
    for (const EntryTable& e : entries) {
        // Empty entries own no bytes, so one sitting at another entry's offset is not an overlap.
        if (std::uint64_t{e.colour_length} + e.alpha_length != 0) by_offset.push_back(&e);
    }
    std::sort(by_offset.begin(), by_offset.end(),
              [](const EntryTable* a, const EntryTable* b) { return a->offset < b->offset; });
    // After sorting, only neighbours need comparing. For example, a previous entry at 56 with
    // lengths 100 and 20 ends at 176, so a next entry at 170 is refused.
    for (std::size_t i = 1; i < by_offset.size(); ++i) {
        const EntryTable& prev = *by_offset[i - 1];
        if (std::uint64_t{prev.offset} + prev.colour_length + prev.alpha_length > by_offset[i]->offset)
            return ReadProblem::entries_overlap;
    }

    for (const EntryTable& e : entries) {
        // Colour and alpha are separate calls because the writer scrambles each block from its own
        // start.
        scramble_block({file.data() + e.offset, e.colour_length});
        scramble_block({file.data() + e.offset + e.colour_length, e.alpha_length});
    }
    // The flag and free values are taken as stored. The free values are reinterpreted as signed.
    out.alpha_flag = read_u32(file, alpha_flag_offset);
    for (int k = 0; k < free_value_count; ++k) {
        out.free_values[static_cast<std::size_t>(k)] =
            static_cast<std::int32_t>(read_u32(file, free_values_offset + 4 * static_cast<std::size_t>(k)));
    }
    // `out` is filled only here, after every check.
    out.entries = std::move(entries);
    out.data = std::move(file);
    return ReadProblem::none;
}

std::vector<std::uint8_t> write_image_set(std::span<const EntryPictures> entries,
                                          const std::array<std::int32_t, free_value_count>& free_values) {
    const std::uint64_t count = entries.size();
    std::uint64_t size = header_size + count * table_entry_size;
    for (const EntryPictures& e : entries) size += e.colour.size() + e.alpha.size();
    // Offsets and lengths are 32-bit, so a file whose total size does not fit is refused before
    // anything is allocated.
    if (size > std::numeric_limits<std::uint32_t>::max()) return {};

    std::vector<std::uint8_t> file(static_cast<std::size_t>(header_size + count * table_entry_size));
    std::memcpy(file.data(), signature.data(), signature.size());
    write_u32(file, count_offset, static_cast<std::uint32_t>(count));
    // False for an empty list, so a file with no entries gets alpha flag 0.
    const bool every_alpha = count > 0 && std::all_of(entries.begin(), entries.end(),
                                                      [](const EntryPictures& e) { return !e.alpha.empty(); });
    write_u32(file, alpha_flag_offset, every_alpha ? 1u : 0u);
    for (int k = 0; k < free_value_count; ++k) {
        write_u32(file, free_values_offset + 4 * static_cast<std::size_t>(k),
                  static_cast<std::uint32_t>(free_values[static_cast<std::size_t>(k)]));
    }
    write_u32(file, version_offset, writer_version);
    // After this reserve, the appends do not reallocate. The header writes index by position, so
    // they stay valid either way.
    file.reserve(static_cast<std::size_t>(size));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const EntryPictures& e = entries[i];
        // The offset is the size before this entry's blocks are appended. The first entry of a
        // two-entry file gets 56.
        write_u32(file, header_size + 4 * i, static_cast<std::uint32_t>(file.size()));
        write_u32(file, header_size + 4 * (count + i), static_cast<std::uint32_t>(e.colour.size()));
        write_u32(file, header_size + 4 * (2 * count + i), static_cast<std::uint32_t>(e.alpha.size()));
        for (const std::vector<std::uint8_t>* block : {&e.colour, &e.alpha}) {
            const std::size_t start = file.size();
            file.insert(file.end(), block->begin(), block->end());
            scramble_block({file.data() + start, block->size()});
        }
    }
    return file;
}

}  // namespace nv::image_set
