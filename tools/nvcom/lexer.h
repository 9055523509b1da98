// Splits one source line into tokens.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/nvcom/diagnostics.h"

namespace nv::nvcom {

enum class Tok : std::uint8_t { ident, integer, real, string, label, op, end };

struct Token {
    Tok kind = Tok::end;
    std::string text;       // identifier, operator, label name (without "*") or decoded string
    std::int64_t integer = 0;
    double real = 0;
    SourcePos pos;
};

// The columns (1-based, in characters) of byte offsets in one UTF-8 line. It counts on from the
// offset asked before, so offsets asked in increasing order cost time linear in the line's
// length in all, however many there are.
class ColumnCounter {
public:
    explicit ColumnCounter(std::string_view line) : line_(line) {}
    int column_of(std::size_t byte);

private:
    std::string_view line_;
    std::size_t byte_ = 0;
    int column_ = 1;
};

// Tokens of `line` (UTF-8), ending with one Tok::end token. A ";" outside a string starts a
// comment. Operators: the longest of + - * / % & | ^ ~ ! = < > ( ) [ ] , and their two-character
// forms == != <= >= && || += -= *= /= %= &= |= ^=.
std::vector<Token> tokenize(const SourcePos& line_pos, std::size_t begin = 0,
                            std::size_t end = std::string::npos);

// The same with the caller's counter for the line's columns, for a caller that takes several
// parts of one line in order.
std::vector<Token> tokenize(const SourcePos& line_pos, ColumnCounter& columns, std::size_t begin,
                            std::size_t end);

// Decodes the escapes of a string literal's body: "\n" line feed, "\t" tab, "\\" backslash; a
// backslash before any other character is dropped and the character kept.
std::string decode_escapes(std::string_view body);

}  // namespace nv::nvcom
