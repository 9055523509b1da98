// Splits one source line into tokens.
#pragma once

#include <cstdint>
#include <string>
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

// Tokens of `line` (UTF-8), ending with one Tok::end token. A ";" outside a string starts a
// comment. Operators: the longest of + - * / % & | ^ ~ ! = < > ( ) [ ] , and their two-character
// forms == != <= >= && || += -= *= /= %= &= |= ^=.
std::vector<Token> tokenize(const SourcePos& line_pos, std::size_t begin = 0,
                            std::size_t end = std::string::npos);

// Decodes the escapes of a string literal's body: "\n" line feed, "\t" tab, "\\" backslash; a
// backslash before any other character is dropped and the character kept.
std::string decode_escapes(std::string_view body);

}  // namespace nv::nvcom
