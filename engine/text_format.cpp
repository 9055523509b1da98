/*
 * Builds printf-style text from a Shift-JIS format and typed arguments. Each numeric directive
 * goes to snprintf with a 64-bit length, %c and %s are handled by hand, and the result is then cut
 * to a byte capacity without splitting a two-byte character. escape_percent doubles "%" so that
 * text can be used as a format.
 */
#include "engine/text_format.h"

#include <cinttypes>
#include <cstdio>

#include "host/encoding.h"

namespace nv {

// Advances by whole characters and stops before one that would cross max_bytes: with max 3 and a
// lead byte at offset 2, only 2 bytes are kept.
void cut_text(std::string& text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return;
    std::size_t end = 0;
    while (end < max_bytes) {
        const std::size_t step =
            host::is_sjis_lead(static_cast<std::uint8_t>(text[end])) ? 2 : 1;
        if (end + step > max_bytes) break;
        end += step;
    }
    text.resize(end);
}

std::string escape_percent(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        out.push_back(c);
        if (c == '%') out.push_back('%');
    }
    return out;
}

std::string format_text(std::string_view format, std::span<const FormatArg> args,
                        std::size_t capacity) {
    std::string out;
    std::size_t next_arg = 0;
    std::size_t i = 0;
    while (i < format.size()) {
        const char c = format[i];
        if (c != '%') {
            // Copy a Shift-JIS character whole, so a trail byte 0x25 is not taken for "%".
            const std::size_t step =
                host::is_sjis_lead(static_cast<std::uint8_t>(c)) && i + 1 < format.size() ? 2
                                                                                          : 1;
            out.append(format, i, step);
            i += step;
            continue;
        }
        // %[flags][width][.precision][length]conversion
        std::size_t j = i + 1;
        // Width and precision stop being copied at 8 and 12 directive characters, which keeps the
        // snprintf format short.
        std::string directive = "%";
        while (j < format.size() && std::string_view("-+ #0").find(format[j]) != std::string_view::npos) {
            directive.push_back(format[j++]);
        }
        while (j < format.size() && format[j] >= '0' && format[j] <= '9' && directive.size() < 8) {
            directive.push_back(format[j++]);
        }
        if (j < format.size() && format[j] == '.') {
            directive.push_back(format[j++]);
            while (j < format.size() && format[j] >= '0' && format[j] <= '9' && directive.size() < 12) {
                directive.push_back(format[j++]);
            }
        }
        // Dropping the modifiers lets the PRI macros appended below supply the 64-bit length.
        while (j < format.size() && std::string_view("hlLqjztI64").find(format[j]) != std::string_view::npos) {
            ++j;  // length modifiers: every argument is already 64-bit
        }
        // A "%" cut off by the end of the format stops formatting; what was written so far is
        // kept.
        if (j >= format.size()) break;
        const char conversion = format[j];
        i = j + 1;
        if (conversion == '%') {
            out.push_back('%');
            continue;
        }
        // The conversion is still consumed: "%d %d" with one argument prints the number and a
        // space.
        if (next_arg >= args.size()) continue;  // no argument: print nothing
        const FormatArg& arg = args[next_arg++];
        char buf[128];
        int n = 0;
        switch (conversion) {
        case 'd':
        case 'i': {
            // A real is truncated toward zero: 2.9 with %d prints 2.
            std::int64_t v = arg.kind() == FormatArg::Kind::real ? static_cast<std::int64_t>(arg.real())
                                                                  : arg.integer();
            directive += PRId64;
            n = std::snprintf(buf, sizeof buf, directive.c_str(), v);
            break;
        }
        case 'u':
        case 'x':
        case 'X':
        case 'o': {
            directive += (conversion == 'u' ? PRIu64 : conversion == 'x' ? PRIx64 : conversion == 'X' ? PRIX64 : PRIo64);
            // The integer is reinterpreted as unsigned: -1 with %x prints ffffffffffffffff.
            n = std::snprintf(buf, sizeof buf, directive.c_str(), static_cast<std::uint64_t>(arg.integer()));
            break;
        }
        case 'c':
            // Only the low byte is written; flags and width are ignored.
            buf[0] = static_cast<char>(arg.integer());
            n = 1;
            break;
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G': {
            double v = arg.kind() == FormatArg::Kind::real ? arg.real() : static_cast<double>(arg.integer());
            directive.push_back(conversion);
            n = std::snprintf(buf, sizeof buf, directive.c_str(), v);
            break;
        }
        case 's':
            // Text is appended whole, ignoring width and precision; an integer prints in decimal
            // and a real prints nothing.
            if (arg.kind() == FormatArg::Kind::text) {
                out.append(arg.text());
            } else if (arg.kind() == FormatArg::Kind::integer) {
                out.append(std::to_string(arg.integer()));
            }
            break;
        default:
            break;  // unknown conversion: consumed, prints nothing
        }
        // snprintf returns the untruncated length, so n is capped to the 127 characters buf can
        // hold.
        if (n > 0) out.append(buf, static_cast<std::size_t>(std::min<int>(n, sizeof buf - 1)));
        if (out.size() >= capacity * 2) break;  // far past the cut; stop early
    }
    // The capacity counts a terminator, so at most capacity - 1 bytes remain; with capacity 0
    // there is no cut, and the loop above stops after the first directive.
    if (capacity > 0) cut_text(out, capacity - 1);
    return out;
}

}  // namespace nv
