// Fixed tables of glyph drawing: the side of the glyph bitmap for each font size, and the two
// tables that turn 4 x 4 one-bit samples into an alpha value.
#pragma once

#include <array>
#include <cstdint>

namespace nv {

constexpr int largest_table_size = 256;

// Side S of the square glyph bitmap for font size n (0..256): room for a rendering at four
// times the size with a margin.
constexpr int glyph_side_for(int n) { return 32 * (n / 8) + 64; }

struct GlyphTables {
    std::array<std::int32_t, largest_table_size + 1> side{};
    // For a sample byte: zero (ink) bits among bits 7..4, times 256, plus those among bits 3..0,
    // so that the sums of four rows give both nibbles' coverage at once.
    std::array<std::uint16_t, 256> coverage_count{};
    std::array<std::uint8_t, 32> coverage_alpha{};  // min(18 x coverage, 255)
};

constexpr GlyphTables make_glyph_tables() {
    GlyphTables t;
    for (int n = 0; n <= largest_table_size; ++n) t.side[static_cast<std::size_t>(n)] = glyph_side_for(n);
    for (int v = 0; v < 256; ++v) {
        int high = 0, low = 0;
        for (int bit = 0; bit < 4; ++bit) {
            if ((v & (0x10 << bit)) == 0) ++high;
            if ((v & (0x01 << bit)) == 0) ++low;
        }
        t.coverage_count[static_cast<std::size_t>(v)] = static_cast<std::uint16_t>(high * 256 + low);
    }
    for (int i = 0; i < 32; ++i) t.coverage_alpha[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(18 * i < 255 ? 18 * i : 255);
    return t;
}

inline constexpr GlyphTables glyph_tables = make_glyph_tables();

// The bitmap side for any size: sizes outside the table take its nearest end.
constexpr int glyph_side(int n) {
    return glyph_tables.side[static_cast<std::size_t>(n < 0 ? 0 : n > largest_table_size ? largest_table_size : n)];
}

}  // namespace nv
