// The token encoding of expressions and the choice of type codes.
#include <gtest/gtest.h>

#include "script/formats/script_files.h"
#include "tests/compiler/compile_support.h"
#include "tools/nvcom/expression.h"

namespace nv {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The expression of the value argument of "x = <expr>" (opcode 39, second descriptor).
struct Assigned {
    // The raw token bytes of the assigned expression, sliced from the shared expression pool.
    Bytes tokens;
    int type_code = 0;
};

Assigned assigned(const std::string& declarations, const std::string& expr, const std::string& target = "x") {
    // The declarations take the first line and the assignment the second.
    const ScriptBody body = test::compile_body(declarations + "\n" + target + " = " + expr + "\n");
    const ArgDescriptor& d = body.descriptors.at(1);
    return {Bytes(body.expressions.begin() + d.offset, body.expressions.begin() + d.offset + d.length),
            d.type_code};
}

// Op byte, operand length as two little-endian bytes, then the operand; token('B', {1}) is 'B', 1,
// 0, 1.
Bytes token(char op, Bytes operand = {}) {
    Bytes b{static_cast<std::uint8_t>(op), static_cast<std::uint8_t>(operand.size()),
            static_cast<std::uint8_t>(operand.size() >> 8)};
    b.insert(b.end(), operand.begin(), operand.end());
    return b;
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(ExpressionEncoding, EachTokenKind) {
    const std::string decl =
        "global int x\nglobal int a[3, 4]\nglobal real r\nglobal str t\nglobal str u";
    struct Case {
        const char* target;
        const char* expr;
        Bytes tokens;
    };
    // The literal 1 as a one-byte 'B' token.
    const Bytes one = token('B', {1});
    const Case cases[] = {
        {"x", "-128", token('B', {0x80})},
        {"x", "300", token('W', {0x2C, 0x01})},
        {"x", "-70000", token('I', {0x90, 0xEE, 0xFE, 0xFF})},
        {"x", "0x123456789", token('L', {0x89, 0x67, 0x45, 0x23, 0x01, 0, 0, 0})},
        {"r", "0.5", token('F', {0, 0, 0, 0, 0, 0, 0xE0, 0x3F})},
        {"t", "\"ab\"", token('M', {'"', 'a', 'b', '"'})},
        {"t", "\"a\\\"b\"", token('M', {'\'', 'a', '"', 'b', '\''})},
        {"x", "x", token('H', {'%', 0xE8, 0x03})},
        {"x", "a[1, 2]", cat({token('V', {'%', 0xE9, 0x03}), one, token('B', {2}), token(')')})},
        {"x", "-x", cat({token('H', {'%', 0xE8, 0x03}), token('R')})},
        {"t", "str(x)", cat({token('H', {'%', 0xE8, 0x03}), token('s')})},
        {"x", "int(t)", cat({token('H', {'$', 0xEB, 0x03}), token('i')})},
        {"x", "x % 1", cat({token('H', {'%', 0xE8, 0x03}), one, token('%')})},
        {"x", "x <= 1 && x >= 1 || x != 1",
         cat({token('H', {'%', 0xE8, 0x03}), one, token('S'), token('H', {'%', 0xE8, 0x03}), one,
              token('Z'), token('A'), token('H', {'%', 0xE8, 0x03}), one, token('!'), token('O')})},
        {"x", "!x", cat({token('H', {'%', 0xE8, 0x03}), token('B', {0}), token('=')})},
        {"x", "~x", cat({token('H', {'%', 0xE8, 0x03}), token('B', {0xFF}), token('^')})},
        {"x", "t == u", cat({token('H', {'$', 0xEB, 0x03}), token('H', {'$', 0xEC, 0x03}), token('=')})},
        {"x", "1 + 1 * 1", cat({one, one, one, token('*'), token('+')})},
        {"x", "(1 + 1) * 1", cat({one, one, token('+'), one, token('*')})},
        {"x", "1 | 1 ^ 1 & 1", cat({one, one, one, one, token('&'), token('^'), token('|')})},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(assigned(decl, c.expr, c.target).tokens, c.tokens) << c.expr;
    }
}

TEST(ExpressionEncoding, TypeCodeFollowsTheTypes) {
    const std::string decl = "global int x\nglobal real r\nglobal str t\nglobal int a[4]";
    struct Case {
        const char* target;
        const char* expr;
        int type_code;
    };
    const Case cases[] = {
        {"x", "x + 1", 1},         {"x", "r", 2},
        {"x", "x + 1.5", 2},       {"x", "r > 0.5", 2},
        {"x", "a[x] * 2", 1},      {"x", "a[int(\"1\")]", 1},
        {"t", "\"a\" + t", 3},     {"t", "\"n\" + str(x)", 3},
        {"t", "\"n\" + str(r)", 4}, {"r", "real(t)", 2},
        {"x", "t == \"a\"", 1},    {"x", "a[r] + 1", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(assigned(decl, c.expr, c.target).type_code, c.type_code) << c.expr;
    }
}

TEST(ExpressionEncoding, TextLiteralEscapes) {
    struct Case {
        const char* source;
        const char* decoded;
    };
    const Case cases[] = {
        {"a\\nb", "a\nb"}, {"a\\tb", "a\tb"}, {"a\\\\b", "a\\b"}, {"a\\qb", "aqb"}, {"\\\"", "\""},
    };
    for (const Case& c : cases) EXPECT_EQ(nvcom::decode_escapes(c.source), c.decoded) << c.source;

    // A single-byte backslash is doubled for the engine; the trail byte 0x5C of a two-byte
    // character is copied untouched.
    Bytes out;
    // emit_text appends one 'M' token with the text in double quotes to out.
    nvcom::emit_text("\\\x83\x5Cn", out);
    EXPECT_EQ(out, token('M', {'"', '\\', '\\', 0x83, 0x5C, 'n', '"'}));
}

TEST(ExpressionEncoding, ShiftJisSourceKeepsTrailBytes) {
    // "ソ" is 0x83 0x5C in Shift-JIS: its trail byte must not start an escape.
    const std::string source = "encoding sjis\nglobal str t\nt = \"\x83\x5Cn\"\n";
    const ScriptBody body = test::compile_body(source);
    const ArgDescriptor& d = body.descriptors.at(1);
    const Bytes tokens(body.expressions.begin() + d.offset, body.expressions.begin() + d.offset + d.length);
    EXPECT_EQ(tokens, token('M', {'"', 0x83, 0x5C, 'n', '"'}));
}

}  // namespace
}  // namespace nv
