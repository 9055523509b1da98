/*
 * Converts Shift-JIS text between half-width and full-width forms by decoding it through UTF-8
 * into code points, remapping each code point, and encoding the result back through UTF-8 to
 * Shift-JIS. Both public functions share the decode and encode helpers and the one katakana table:
 * to_full_width indexes it by offset from U+FF61, and to_half_width searches it for the reverse
 * mapping.
 */
#include "script/text_width.h"

#include <cstdint>
#include <vector>

#include "host/encoding.h"

namespace nv {

namespace {

// Full-width katakana for the half-width ones U+FF61..U+FF9F, in order.
constexpr char16_t katakana_full[63] = {
    u'。', u'「', u'」', u'、', u'・', u'ヲ', u'ァ', u'ィ', u'ゥ', u'ェ', u'ォ', u'ャ', u'ュ', u'ョ', u'ッ', u'ー',
    u'ア', u'イ', u'ウ', u'エ', u'オ', u'カ', u'キ', u'ク', u'ケ', u'コ', u'サ', u'シ', u'ス', u'セ', u'ソ', u'タ',
    u'チ', u'ツ', u'テ', u'ト', u'ナ', u'ニ', u'ヌ', u'ネ', u'ノ', u'ハ', u'ヒ', u'フ', u'ヘ', u'ホ', u'マ', u'ミ',
    u'ム', u'メ', u'モ', u'ヤ', u'ユ', u'ヨ', u'ラ', u'リ', u'ル', u'レ', u'ロ', u'ワ', u'ン', u'゛', u'゜',
};

std::vector<char32_t> decode(std::string_view sjis) {
    const std::string utf8 = host::sjis_to_utf8(sjis);
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        // The lead byte alone sets the sequence length. For example, 0xE3 gives n = 3 and keeps
        // its low four bits (0x3F >> 2 = 0x0F). A stray continuation byte 0x80..0xBF counts as a
        // one-byte character holding its raw value, and a sequence cut off by the end of the
        // string keeps only the bytes present.
        const int n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        char32_t cp = n == 1 ? c : c & (0x3F >> (n - 1));
        for (int k = 1; k < n && i + static_cast<std::size_t>(k) < utf8.size(); ++k) {
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]) & 0x3F);
        }
        out.push_back(cp);
        i += static_cast<std::size_t>(n);
    }
    return out;
}

// Emits one to four UTF-8 bytes per code point by range, then hands the whole string to the
// Shift-JIS converter.
std::string encode(const std::vector<char32_t>& text) {
    std::string utf8;
    for (char32_t cp : text) {
        if (cp < 0x80) {
            utf8.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            utf8.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            utf8.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            utf8.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            utf8.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            utf8.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            utf8.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            utf8.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            utf8.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            utf8.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return host::utf8_to_sjis(utf8);
}

}  // namespace

std::string to_full_width(std::string_view sjis) {
    std::vector<char32_t> text = decode(sjis);
    for (char32_t& cp : text) {
        // ASCII space becomes the ideographic space U+3000. The range 0x21..0x7E shifts by a fixed
        // offset into the full-width block, so '!' (0x21) becomes U+FF01 and 'A' (0x41) becomes
        // U+FF21.
        if (cp == U' ') cp = U'\u3000';
        else if (cp >= 0x21 && cp <= 0x7E) cp += 0xFF01 - 0x21;
        else if (cp >= 0xFF61 && cp <= 0xFF9F) cp = katakana_full[cp - 0xFF61];
    }
    return encode(text);
}

std::string to_half_width(std::string_view sjis) {
    std::vector<char32_t> text = decode(sjis);
    for (char32_t& cp : text) {
        if (cp == U'\u3000') {
            cp = U' ';
        } else if (cp >= 0xFF01 && cp <= 0xFF5E) {
            // This is the inverse shift of 0xFEE0, so U+FF21 returns to 0x41, 'A'.
            cp -= 0xFF01 - 0x21;
        } else {
            // A linear search over the 63 entries, where the matching position becomes the
            // half-width code point. The table's order must therefore match U+FF61..U+FF9F
            // exactly. Code points in none of these ranges pass through unchanged.
            for (int i = 0; i < 63; ++i) {
                if (katakana_full[i] == cp) {
                    cp = static_cast<char32_t>(0xFF61 + i);
                    break;
                }
            }
        }
    }
    return encode(text);
}

}  // namespace nv
