// Japanese line-breaking classes of two-byte Shift-JIS characters: the small kana and closing
// punctuation that may hang at the end of a line, and the opening brackets that rather move to
// the next one.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace nv {

// A two-byte character as lead byte << 8 | trail byte.
constexpr std::uint16_t sjis_pair(std::string_view c) {
    return c.size() < 2 ? 0 : static_cast<std::uint16_t>(static_cast<std::uint8_t>(c[0]) << 8 | static_cast<std::uint8_t>(c[1]));
}

// ぁぃぅぇぉゃゅょっァィゥェォャュョッ。、」』）
constexpr std::array<std::uint16_t, 23> hanging_characters = {
    0x829F, 0x82A1, 0x82A3, 0x82A5, 0x82A7, 0x82E1, 0x82E3, 0x82E5, 0x82C1, 0x8340, 0x8342, 0x8344,
    0x8346, 0x8348, 0x8383, 0x8385, 0x8387, 0x8362, 0x8142, 0x8141, 0x8176, 0x8178, 0x816A,
};
// 「『（
constexpr std::array<std::uint16_t, 3> opening_brackets = {0x8175, 0x8177, 0x8169};
constexpr std::uint16_t exclamation_mark = 0x8149;  // ！
constexpr std::uint16_t question_mark = 0x8148;     // ？

constexpr bool may_hang(std::uint16_t c) {
    for (std::uint16_t h : hanging_characters) {
        if (h == c) return true;
    }
    return false;
}

constexpr bool is_opening_bracket(std::uint16_t c) {
    for (std::uint16_t b : opening_brackets) {
        if (b == c) return true;
    }
    return false;
}

}  // namespace nv
