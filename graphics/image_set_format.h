// The image set file: a numbered list of JPEG pictures, each with an optional greyscale JPEG
// alpha picture, shown one at a time in a layer by the image-set command. The one definition
// read by the engine and written by nvpack.
//
// Layout (all integers 32-bit little-endian):
//   0   8 bytes  signature (written as "NVIMGSET"; not checked on reading)
//   8   entry count N
//   12  alpha flag: 1 when every entry has an alpha picture
//   16  three free values for the game (read back by image_set_query)
//   28  format version (written as 1; not checked on reading)
//   32  N data offsets, from the start of the file
//   +4N N colour picture lengths
//   +8N N alpha picture lengths (0 when an entry has none)
// Each entry's data is its colour JPEG followed directly by its alpha JPEG, both scrambled
// byte by byte with the 16-byte pattern below, counted from the start of each block.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace nv::image_set {

constexpr std::array<std::uint8_t, 8> signature{'N', 'V', 'I', 'M', 'G', 'S', 'E', 'T'};
constexpr std::uint32_t writer_version = 1;
constexpr std::size_t header_size = 32;
constexpr std::size_t count_offset = 8;
constexpr std::size_t alpha_flag_offset = 12;
constexpr std::size_t free_values_offset = 16;
constexpr std::size_t version_offset = 28;
constexpr std::size_t table_entry_size = 12;  // offset, colour length, alpha length
constexpr int free_value_count = 3;

// Every byte of a block is combined by exclusive-or with pattern[position mod 16], so the
// same routine scrambles and unscrambles. It only keeps the pictures from being opened as
// plain JPEG files; it is not protection.
constexpr std::array<std::uint8_t, 16> scramble_pattern{
    0x5A, 0xC3, 0x17, 0x8E, 0x2B, 0xF4, 0x69, 0xD0, 0x3E, 0xA7, 0x71, 0x0C, 0x95, 0xE2, 0x4F, 0xB8,
};
void scramble_block(std::span<std::uint8_t> block);

struct EntryTable {
    std::uint32_t offset = 0;
    std::uint32_t colour_length = 0;
    std::uint32_t alpha_length = 0;
};

// What a whole image set file holds once read: the file itself (blocks unscrambled in place)
// and its tables.
struct ImageSetFile {
    std::vector<std::uint8_t> data;
    std::uint32_t alpha_flag = 0;
    std::array<std::int32_t, free_value_count> free_values{};
    std::vector<EntryTable> entries;

    std::span<const std::uint8_t> colour(std::size_t i) const {
        return {data.data() + entries[i].offset, entries[i].colour_length};
    }
    std::span<const std::uint8_t> alpha(std::size_t i) const {
        return {data.data() + entries[i].offset + entries[i].colour_length, entries[i].alpha_length};
    }
};

// Why a file was refused.
enum class ReadProblem {
    none,
    too_short,          // shorter than the header
    tables_outside,     // the three tables do not fit in the file
    entry_outside,      // an entry's blocks reach past the end of the file or into the tables
    entries_overlap,    // two entries share bytes (they would be unscrambled twice)
};
const char* describe(ReadProblem problem);

// Takes the whole file, checks the header, the tables and every entry's extent against its
// size before anything is allocated from them, and unscrambles every block. On a problem
// `out` is left empty.
ReadProblem read_image_set(std::vector<std::uint8_t> file, ImageSetFile& out);

// One entry to write: a JPEG colour picture and an optional greyscale JPEG alpha picture,
// both plain.
struct EntryPictures {
    std::vector<std::uint8_t> colour;
    std::vector<std::uint8_t> alpha;
};

// Builds a file. The alpha flag is 1 when every entry has an alpha picture. Fails (empty
// result) only when the file would pass 4 GiB.
std::vector<std::uint8_t> write_image_set(std::span<const EntryPictures> entries,
                                          const std::array<std::int32_t, free_value_count>& free_values);

}  // namespace nv::image_set
