/*
 * Turns one UTF-8 source line, or a byte range of it, into tokens ending with one end token:
 * identifiers, integer and real numbers, string literals with their escapes decoded, `*NAME`
 * labels and operators. Each token records the position of its first byte, and a ColumnCounter
 * supplies the columns, so positions asked left to right cost linear time over the line. Bad input
 * is reported through fail at the offending byte.
 */
#include "tools/nvcom/lexer.h"

#include <cctype>
#include <cerrno>
#include <algorithm>
#include <cstdlib>

namespace nv::nvcom {

namespace {

bool is_ident_start(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool is_ident_char(char c) { return is_ident_start(c) || (c >= '0' && c <= '9'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Label names may also hold non-ASCII characters (Japanese label names).
bool is_label_char(char c) { return is_ident_char(c) || static_cast<unsigned char>(c) >= 0x80; }

// True for every byte except a UTF-8 continuation byte (10xxxxxx), so counting these bytes counts
// characters.
bool starts_character(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

}  // namespace

// Moves the cached offset forward or back to `byte`, adding or removing a column for each
// character start crossed; an offset past the line is clamped to its end. For "aé" (bytes 61 C3
// A9), byte 3 crosses 61 and C3 but not A9, giving column 3.
int ColumnCounter::column_of(std::size_t byte) {
    byte = std::min(byte, line_.size());
    for (; byte_ < byte; ++byte_) {
        if (starts_character(line_[byte_])) ++column_;
    }
    for (; byte_ > byte; --byte_) {
        if (starts_character(line_[byte_ - 1])) --column_;
    }
    return column_;
}

std::string decode_escapes(std::string_view body) {
    std::string out;
    out.reserve(body.size());
    for (std::size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (c != '\\' || i + 1 >= body.size()) {
            out += c;
            continue;
        }
        const char e = body[++i];
        if (e == 'n') out += '\n';
        else if (e == 't') out += '\t';
        else out += e;  // "\\" gives a backslash; any other escaped character stands for itself
    }
    return out;
}

std::vector<Token> tokenize(const SourcePos& line_pos, std::size_t begin, std::size_t end_byte) {
    ColumnCounter columns(line_pos.line_text);
    return tokenize(line_pos, columns, begin, end_byte);
}

std::vector<Token> tokenize(const SourcePos& line_pos, ColumnCounter& columns, std::size_t begin,
                            std::size_t end_byte) {
    const std::string_view full = line_pos.line_text;
    // Columns count from the start of the whole line; tokens come only from [begin, end).
    const std::string_view line = full.substr(0, std::min(end_byte, full.size()));
    std::vector<Token> tokens;
    std::size_t i = begin;
    const auto pos_at = [&](std::size_t byte) {
        SourcePos p = line_pos;
        p.column = columns.column_of(byte);
        return p;
    };
    while (i < line.size()) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') { ++i; continue; }
        if (c == ';') break;
        Token t;
        t.pos = pos_at(i);
        if (is_ident_start(c)) {
            std::size_t j = i;
            while (j < line.size() && is_ident_char(line[j])) ++j;
            t.kind = Tok::ident;
            t.text = std::string(line.substr(i, j - i));
            i = j;
        } else if (is_digit(c) || (c == '.' && i + 1 < line.size() && is_digit(line[i + 1]))) {
            std::size_t j = i;
            bool real = false;
            if (c == '0' && j + 1 < line.size() && (line[j + 1] == 'x' || line[j + 1] == 'X')) {
                j += 2;
                while (j < line.size() && std::isxdigit(static_cast<unsigned char>(line[j]))) ++j;
            } else {
                while (j < line.size() && is_digit(line[j])) ++j;
                if (j < line.size() && line[j] == '.') {
                    real = true;
                    ++j;
                    while (j < line.size() && is_digit(line[j])) ++j;
                }
                // An exponent counts only when digits follow its optional sign; in `1e` the `e`
                // stays unread and the check below reports a malformed number.
                if (j < line.size() && (line[j] == 'e' || line[j] == 'E')) {
                    std::size_t k = j + 1;
                    if (k < line.size() && (line[k] == '+' || line[k] == '-')) ++k;
                    if (k < line.size() && is_digit(line[k])) {
                        real = true;
                        j = k;
                        while (j < line.size() && is_digit(line[j])) ++j;
                    }
                }
            }
            if (j < line.size() && is_ident_char(line[j])) fail(pos_at(j), "malformed number");
            const std::string text(line.substr(i, j - i));
            errno = 0;
            if (real) {
                t.kind = Tok::real;
                t.real = std::strtod(text.c_str(), nullptr);
            } else {
                t.kind = Tok::integer;
                // Base 0 lets strtoull take the 0x prefix and also reads a leading 0 as octal, so
                // `010` gives 8; a lowercase `0x` with more than 16 digits is refused too.
                const unsigned long long v = std::strtoull(text.c_str(), nullptr, 0);
                if (errno == ERANGE || (text.size() > 2 && text[1] == 'x' && text.size() > 18)) {
                    fail(t.pos, "number too large: " + text);
                }
                t.integer = static_cast<std::int64_t>(v);
            }
            t.text = text;
            i = j;
        } else if (c == '"') {
            std::size_t j = i + 1;
            while (j < line.size() && line[j] != '"') {
                // A backslash skips the byte after it, so an escaped quote does not end the
                // string.
                if (line[j] == '\\' && j + 1 < line.size()) ++j;
                ++j;
            }
            if (j >= line.size()) fail(t.pos, "string without its closing quote");
            t.kind = Tok::string;
            t.text = decode_escapes(line.substr(i + 1, j - i - 1));
            i = j + 1;
        } else if (c == '*' && i + 1 < line.size() && is_label_char(line[i + 1]) &&
                   (i == 0 || std::string_view(" \t,(=").find(line[i - 1]) != std::string_view::npos)) {
            // "*NAME" where an operand may start: a label name, not a multiplication.
            std::size_t j = i + 1;
            while (j < line.size() && is_label_char(line[j])) ++j;
            // The `*` was taken as a label only after the line's start, a blank, `,`, `(` or `=`:
            // in `x = *start` it names a label, in `a*b` it multiplies.
            t.kind = Tok::label;
            t.text = std::string(line.substr(i + 1, j - i - 1));
            i = j;
        } else {
            static const char* const two[] = {"==", "!=", "<=", ">=", "&&", "||", "+=", "-=",
                                              "*=", "/=", "%=", "&=", "|=", "^=", "<<", ">>"};
            t.kind = Tok::op;
            // At most one two-character form matches, and it wins over its one-character prefix,
            // so `<=` is one token.
            for (const char* op : two) {
                if (line.substr(i, 2) == op) t.text = op;
            }
            if (t.text.empty()) {
                if (std::string_view("+-*/%&|^~!=<>()[],").find(c) == std::string_view::npos) {
                    if (static_cast<unsigned char>(c) >= 0x80) {
                        fail(t.pos, "unexpected character here (a message line must start with its text)");
                    }
                    fail(t.pos, std::string("unexpected character `") + c + "`");
                }
                t.text = std::string(1, c);
            }
            // Shifts are lexed as one token so that they are refused by name rather than read as
            // two comparisons.
            if (t.text == "<<" || t.text == ">>") fail(t.pos, "shift operators are not available");
            i += t.text.size();
        }
        tokens.push_back(std::move(t));
    }
    Token end;
    end.kind = Tok::end;
    end.pos = pos_at(line.size());
    tokens.push_back(end);
    return tokens;
}

}  // namespace nv::nvcom
