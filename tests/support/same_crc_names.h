// Names that all have one CRC-32, for tests of what many equal name hashes cost. CRC-32 is affine
// in its input bits, so ten trailing letters from "@".."O" (four free bits each) can be chosen to
// give any CRC-32 to any prefix, by solving the 32 linear equations over GF(2).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "storage/pack_format.h"

namespace nv::test {

class SameCrcNames {
public:
    // Names made of a prefix of `prefix_length` bytes and the ten letters, with CRC-32 `crc`.
    SameCrcNames(std::size_t prefix_length, std::uint32_t crc) : prefix_length_(prefix_length), crc_(crc) {
        // Flipping bit k of letter i changes the CRC by a column that depends only on where the
        // bit is, for names of one length.
        const std::string base(prefix_length + letters, '@');
        const std::uint32_t base_crc = pack::name_hash(base);
        for (std::size_t j = 0; j < letters * 4; ++j) {
            std::string flipped = base;
            flipped[prefix_length + j / 4] = static_cast<char>(flipped[prefix_length + j / 4] ^ (1 << (j % 4)));
            Row row{pack::name_hash(flipped) ^ base_crc, std::uint64_t{1} << j};
            for (int bit = 31; bit >= 0 && row.value != 0; --bit) {
                if ((row.value >> bit & 1) == 0) continue;
                if (pivots_[static_cast<std::size_t>(bit)].value == 0) {
                    pivots_[static_cast<std::size_t>(bit)] = row;
                    break;
                }
                row.value ^= pivots_[static_cast<std::size_t>(bit)].value;
                row.flips ^= pivots_[static_cast<std::size_t>(bit)].flips;
            }
        }
    }

    // `prefix` (of the length given above) and the letters; "" in the unlikely case that the
    // columns do not span every CRC.
    std::string operator()(const std::string& prefix) const {
        std::string name = prefix + std::string(letters, '@');
        if (prefix.size() != prefix_length_) return {};
        std::uint32_t want = crc_ ^ pack::name_hash(name);
        std::uint64_t flips = 0;
        for (int bit = 31; bit >= 0; --bit) {
            if ((want >> bit & 1) == 0) continue;
            const Row& pivot = pivots_[static_cast<std::size_t>(bit)];
            if (pivot.value == 0) return {};
            want ^= pivot.value;
            flips ^= pivot.flips;
        }
        for (std::size_t j = 0; j < letters * 4; ++j) {
            if ((flips >> j & 1) != 0) {
                name[prefix_length_ + j / 4] = static_cast<char>(name[prefix_length_ + j / 4] ^ (1 << (j % 4)));
            }
        }
        return name;
    }

private:
    static constexpr std::size_t letters = 10;
    struct Row {
        std::uint32_t value = 0;
        std::uint64_t flips = 0;
    };
    std::size_t prefix_length_;
    std::uint32_t crc_;
    std::array<Row, 32> pivots_{};
};

}  // namespace nv::test
