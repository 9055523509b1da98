// Data appended to the engine executable: a pack archive for embedded games.
//
// The executable ends with a fixed trailer: the 8 bytes "NVTRAIL1" followed by the 4-byte
// little-endian offset of the appended block. The block begins with "NVER", the distance from
// the block to the embedded pack archive and the screen-saver flag (4 bytes each, little-endian).
#pragma once

#include <cstdint>
#include <string>

namespace nv {

constexpr char appended_trailer_magic[8] = {'N', 'V', 'T', 'R', 'A', 'I', 'L', '1'};
constexpr std::size_t appended_trailer_size = 12;
constexpr std::size_t appended_block_size = 12;  // "NVER", pack distance, screen-saver flag

struct AppendedData {
    std::uint32_t offset = 0;          // 0: the executable has no appended data
    std::uint32_t pack_distance = 0;
    bool screensaver = false;
    bool embedded = false;             // a valid block was found
};

// Reads the trailer and block of `executable`. A file without a trailer has no appended data.
AppendedData read_appended_data(const std::string& executable);

// The trailer bytes for a block that starts at `offset`.
std::string make_appended_trailer(std::uint32_t offset);

}  // namespace nv
