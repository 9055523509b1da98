/*
 * Looks up one value in the text of a registry export file and returns its data as the bytes a
 * byte-string registry read would give. read_registry_value loads at most 16 MiB of the file and
 * hands the text to find_registry_value. That function joins continued lines, tracks whether the
 * current [key] section matches the wanted root and subkey, and passes the text after "=" of the
 * first line naming the wanted value to value_data. Quoted strings are unescaped into UTF-8 by
 * quoted, then turned into Shift-JIS bytes with one zero terminator. The hex string kinds are read
 * as UTF-16 first.
 */
#include "platform/registry_file.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>

#include "host/encoding.h"

namespace nv {

namespace {

// Roots recognised at the start of a section name; a section starting with none of them belongs to
// HKEY_CURRENT_USER.
constexpr std::string_view root_names[] = {
    "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS",
    "HKEY_PERFORMANCE_DATA", "HKEY_CURRENT_CONFIG", "HKEY_DYN_DATA",
};

// Case folding covers A-Z only; every other byte compares as it is, so same_name ignores case only
// for ASCII letters.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// "a\\b\" -> "a\b", and doubled separators made single, so that both spellings of a key match.
std::string tidy_key(std::string_view path) {
    std::string out;
    for (char c : path) {
        // Leading separators and any right after another are dropped, and the loop below removes
        // trailing ones, so "\Software\\Game\" tidies to "Software\Game".
        if (c == '\\' && (out.empty() || out.back() == '\\')) continue;
        out.push_back(c);
    }
    while (!out.empty() && out.back() == '\\') out.pop_back();
    return out;
}

// Encodes one code point as one to three UTF-8 bytes. The callers pass at most 0xFFFF (four hex
// digits or one UTF-16 unit), so the four-byte form is never needed; 0x3042 gives E3 81 82.
void append_utf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | code >> 6));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | code >> 12));
        out.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// Gives -1 for a non-hex character, which the callers use as their signal to stop or to skip.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = lower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// A quoted text starting at `at` (on the opening quote); `at` ends after the closing one.
std::optional<std::string> quoted(std::string_view line, std::size_t& at) {
    // Also gives nothing when the line ends before the closing quote.
    if (at >= line.size() || line[at] != '"') return std::nullopt;
    std::string out;
    for (++at; at < line.size(); ++at) {
        const char c = line[at];
        if (c == '"') {
            ++at;
            return out;
        }
        // A backslash as the last character has nothing to escape and is kept as written.
        if (c != '\\' || at + 1 >= line.size()) {
            out.push_back(c);
            continue;
        }
        const char e = line[++at];
        if (e == 'n') out.push_back('\n');
        else if (e == 'r') out.push_back('\r');
        else if (e == 't') out.push_back('\t');
        else if (e == '0') out.push_back('\0');
        else if (e == 'x') {
            std::uint32_t code = 0;
            int digits = 0;
            // Reads up to four hex digits, so "\x41" gives "A" and "\x30421" gives U+3042 followed
            // by "1"; with no digits at all the code stays 0 and a zero byte is written.
            while (digits < 4 && at + 1 < line.size() && hex_digit(line[at + 1]) >= 0) {
                code = code * 16 + static_cast<std::uint32_t>(hex_digit(line[++at]));
                ++digits;
            }
            append_utf8(out, code);
        } else {
            out.push_back(e);
        }
    }
    return std::nullopt;
}

std::vector<std::uint8_t> text_data(const std::string& utf8) {
    const std::string sjis = host::utf8_to_sjis(utf8);
    std::vector<std::uint8_t> data(sjis.begin(), sjis.end());
    data.push_back(0);
    return data;
}

// UTF-16 little-endian text (the hex form of string values) as Shift-JIS with a terminator.
std::vector<std::uint8_t> utf16_text_data(const std::vector<std::uint8_t>& bytes) {
    std::string utf8;
    // Bytes are taken in little-endian pairs, so 41,00,42,00 gives "AB". The first zero unit ends
    // the text, and an odd last byte is ignored.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const std::uint32_t unit = bytes[i] | static_cast<std::uint32_t>(bytes[i + 1]) << 8;
        if (unit == 0) break;
        append_utf8(utf8, unit);
    }
    return text_data(utf8);
}

// The data after "=": a string, dword:, hex:, hex(N): or str(N):.
std::optional<std::vector<std::uint8_t>> value_data(std::string_view data) {
    std::size_t at = 0;
    if (!data.empty() && data[0] == '"') {
        const auto text = quoted(data, at);
        if (!text) return std::nullopt;
        return text_data(*text);
    }
    // Takes the quoted text after the first colon; N itself is not read, so every str kind comes
    // back as text.
    if (data.starts_with("str(")) {
        at = data.find(':');
        if (at == std::string_view::npos) return std::nullopt;
        ++at;
        const auto text = quoted(data, at);
        if (!text) return std::nullopt;
        return text_data(*text);
    }
    if (data.starts_with("dword:")) {
        std::uint32_t number = 0;
        // Reads hex digits up to the first other character; uint32 arithmetic keeps only the low
        // 32 bits of a longer run.
        for (char c : data.substr(6)) {
            if (hex_digit(c) < 0) break;
            number = number * 16 + static_cast<std::uint32_t>(hex_digit(c));
        }
        // Little-endian, so dword:0000000a gives 0A 00 00 00.
        return std::vector<std::uint8_t>{static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(number >> 8),
                                         static_cast<std::uint8_t>(number >> 16), static_cast<std::uint8_t>(number >> 24)};
    }
    if (data.starts_with("hex")) {
        int type = 3;  // binary
        const std::size_t colon = data.find(':');
        if (colon == std::string_view::npos) return std::nullopt;
        // The type N is read in hex, so hex(2) is 2 and hex(7) is 7; plain "hex:" stays binary.
        if (data[3] == '(') {
            type = 0;
            for (std::size_t i = 4; i < colon && hex_digit(data[i]) >= 0; ++i) type = type * 16 + hex_digit(data[i]);
        }
        std::vector<std::uint8_t> bytes;
        int high = -1;
        for (char c : data.substr(colon + 1)) {
            const int d = hex_digit(c);
            // A comma or any other non-hex character drops an unpaired half-byte, so "41,4,42"
            // gives 41 42.
            if (d < 0) {
                high = -1;
                continue;
            }
            if (high < 0) {
                high = d;
            } else {
                bytes.push_back(static_cast<std::uint8_t>(high * 16 + d));
                high = -1;
            }
        }
        // String kinds are written as UTF-16; the byte-string read turns them into the code page.
        if (type == 1 || type == 2 || type == 7) return utf16_text_data(bytes);
        return bytes;
    }
    return std::nullopt;
}

// The file's lines with continued lines ("\" at the end) joined.
std::vector<std::string> logical_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::string current;
    bool continuing = false;
    std::size_t start = 0;
    // The <= also reads the text after the last newline; a file ending in a newline adds one empty
    // line, which the lookup skips.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // CRLF files lose the CR here, before the backslash test.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (continuing) {
            while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        }
        current.append(line);
        // Only lines that have an "=" and whose data is not a quoted string continue, so a key
        // header or a string ending in a backslash is kept whole. The backslash is removed and the
        // next line's leading blanks are dropped, so "hex:41,\" followed by "  42" becomes
        // "hex:41,42".
        continuing = !current.empty() && current.back() == '\\' && current.find('=') != std::string::npos &&
                     current.find("=\"") == std::string::npos;
        if (continuing) {
            current.pop_back();
        } else {
            lines.push_back(std::move(current));
            current.clear();
        }
        start = end + 1;
    }
    // A continued last line with nothing after it is still returned.
    if (!current.empty()) lines.push_back(std::move(current));
    return lines;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> find_registry_value(std::string_view text, std::string_view root,
                                                             std::string_view subkey, std::string_view value_name) {
    // A UTF-8 byte-order mark would otherwise become part of the first line.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    const std::string wanted_key = tidy_key(subkey);
    bool in_key = false;
    for (const std::string& line : logical_lines(text)) {
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line[0] == '[') {
            const std::size_t close = line.find(']');
            // Without a "]", the rest of the line is the key name.
            std::string key = tidy_key(std::string_view(line).substr(1, close == std::string::npos ? std::string::npos : close - 1));
            std::string_view key_root = "HKEY_CURRENT_USER";
            // A root counts only as a whole first part, matched without regard to case:
            // "hkey_users\Software" matches HKEY_USERS, but "HKEY_USERSX" does not and stays a
            // HKEY_CURRENT_USER key.
            for (std::string_view name : root_names) {
                if (key.size() >= name.size() && same_name(std::string_view(key).substr(0, name.size()), name) &&
                    (key.size() == name.size() || key[name.size()] == '\\')) {
                    key_root = name;
                    key.erase(0, std::min(key.size(), name.size() + 1));
                    break;
                }
            }
            // key_root holds the canonical capitals, so `root` must be spelled exactly; the subkey
            // compares without regard to case. Each header resets the match, so only the lines up
            // to the next header count.
            in_key = key_root == root && same_name(key, wanted_key);
            continue;
        }
        if (!in_key) continue;
        std::size_t at = 0;
        std::string name;
        // "@" names the default value, which an empty value_name matches.
        if (line[0] == '@') {
            at = 1;
        } else {
            const auto quoted_name = quoted(line, at);
            if (!quoted_name) continue;
            name = host::utf8_to_sjis(*quoted_name);
        }
        while (at < line.size() && line[at] == ' ') ++at;
        if (at >= line.size() || line[at] != '=') continue;
        ++at;
        while (at < line.size() && line[at] == ' ') ++at;
        // The first line with the wanted name decides: if its data cannot be read the result is
        // nothing, and later lines with the same name are not looked at.
        if (!same_name(name, value_name)) continue;
        return value_data(std::string_view(line).substr(at));
    }
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> read_registry_value(const std::string& file, std::string_view root,
                                                             std::string_view subkey, std::string_view value_name) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    // A registry file is small; anything past a few megabytes is not one.
    constexpr std::streamoff limit = 16 << 20;
    in.seekg(0, std::ios::end);
    // A failed tellg gives -1, which makes the read end with nothing below.
    const std::streamoff size = std::min<std::streamoff>(in.tellg(), limit);
    in.seekg(0);
    if (size <= 0) return std::nullopt;
    std::string text(static_cast<std::size_t>(size), '\0');
    in.read(text.data(), size);
    // gcount shrinks the buffer when fewer bytes arrived than the size suggested.
    text.resize(static_cast<std::size_t>(in.gcount()));
    return find_registry_value(text, root, subkey, value_name);
}

}  // namespace nv
