/*
 * Converts UTF-8 text to CP932 through one iconv descriptor, which is opened in the constructor
 * and closed in the destructor. It also checks that text is well-formed UTF-8 by working out each
 * sequence's length from its lead byte. to_sjis returns pure ASCII as it is, without using the
 * descriptor. Otherwise it converts into a buffer and reports the byte offset where conversion
 * stopped.
 */
#include "tools/nvcom/text_codec.h"

#include <iconv.h>

#include <cerrno>

namespace nv::nvcom {

TextCodec::TextCodec() : handle_(iconv_open("CP932", "UTF-8")) {}

TextCodec::~TextCodec() {
    if (handle_ != reinterpret_cast<void*>(-1)) iconv_close(static_cast<iconv_t>(handle_));
}

std::optional<std::string> TextCodec::to_sjis(std::string_view utf8, std::size_t& bad_offset) {
    bool ascii = true;
    for (char c : utf8) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) return std::string(utf8);
    if (handle_ == reinterpret_cast<void*>(-1)) {
        bad_offset = 0;
        return std::nullopt;
    }
    auto cd = static_cast<iconv_t>(handle_);
    // Resets the descriptor's shift state, so an earlier conversion that stopped partway cannot
    // affect this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string out(utf8.size() * 2 + 8, '\0');
    char* src = const_cast<char*>(utf8.data());
    std::size_t src_left = utf8.size();
    char* dst = out.data();
    std::size_t dst_left = out.size();
    if (iconv(cd, &src, &src_left, &dst, &dst_left) == static_cast<std::size_t>(-1)) {
        // src has advanced past every byte that was converted, so its distance from the start is
        // the offset of the sequence iconv stopped at.
        bad_offset = static_cast<std::size_t>(src - utf8.data());
        return std::nullopt;
    }
    out.resize(out.size() - dst_left);
    return out;
}

bool valid_utf8(std::string_view text, std::size_t& bad_offset) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Lead-byte classes: 110xxxxx gives 2 bytes, 1110xxxx gives 3, and 11110xxx gives 4. A
        // continuation byte, or a byte of 0xF8 and up, gives 0. For example, 0xE3 >> 4 is 14, so
        // 0xE3 starts a 3-byte sequence.
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > text.size()) {
            bad_offset = i;
            return false;
        }
        for (std::size_t k = 1; k < n; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                // The reported offset is the lead byte of the broken sequence, not the bad
                // continuation byte.
                bad_offset = i;
                return false;
            }
        }
        i += n;
    }
    return true;
}

}  // namespace nv::nvcom
