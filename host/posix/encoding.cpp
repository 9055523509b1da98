#include "host/encoding.h"

#include <iconv.h>

#include <cerrno>

namespace nv::host {

namespace {

// Converts with iconv; an input sequence it cannot take is skipped and `replacement` written.
std::string convert(std::string_view in, const char* to, const char* from,
                    std::string_view replacement, bool* lossless) {
    if (lossless != nullptr) *lossless = true;
    std::string out;
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(in);
    out.reserve(in.size() * 3 / 2 + 4);
    char* src = const_cast<char*>(in.data());
    size_t src_left = in.size();
    char buf[1024];
    while (src_left > 0) {
        char* dst = buf;
        size_t dst_left = sizeof buf;
        size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
        out.append(buf, static_cast<size_t>(dst - buf));
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG) continue;
            // EILSEQ or EINVAL: skip one byte (a lead byte drags its trail byte along for SJIS).
            if (lossless != nullptr) *lossless = false;
            out.append(replacement);
            size_t skip = 1;
            if (from[0] == 'U') {
                // Skip a whole UTF-8 sequence.
                auto lead = static_cast<unsigned char>(*src);
                skip = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
            } else if (is_sjis_lead(static_cast<std::uint8_t>(*src)) && src_left >= 2) {
                skip = 2;
            }
            if (skip > src_left) skip = src_left;
            src += skip;
            src_left -= skip;
        }
    }
    iconv_close(cd);
    return out;
}

}  // namespace

std::string sjis_to_utf8(std::string_view sjis) {
    return convert(sjis, "UTF-8", "CP932", "\xEF\xBF\xBD", nullptr);
}

std::string utf8_to_sjis(std::string_view utf8, bool* lossless) {
    return convert(utf8, "CP932", "UTF-8", "?", lossless);
}

}  // namespace nv::host
