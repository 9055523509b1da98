// nvdump's decoding of expressions back to source form.
#include <gtest/gtest.h>

#include "tests/compiler/compile_support.h"
#include "tools/nvdump/dump.h"

namespace nv {
namespace {

// Compiles x = expr, or t = expr when the expression holds a quote, and decodes the value argument
// with names for variables 1000 (x) and 1001 (a). Each binary operation is parenthesized.
TEST(Disassembly, ExpressionsReadBackInSourceForm) {
    struct Case {
        const char* expr;
        const char* decoded;
    };
    const Case cases[] = {
        {"-300 + a[1, x] * 2", "(-300 + (a[1, x] * 2))"},
        {"\"a\\\\b\" + str(x)", "(\"a\\\\b\" + str(x))"},
        {"x <= 1 && !x", "((x <= 1) && (x == 0))"},
        {"2.5", "2.5"},
        {"-x", "-(x)"},
    };
    SymbolFile symbols;
    symbols.variables[1000] = {"x", "int", -1};
    symbols.variables[1001] = {"a", "int", -1};
    for (const Case& c : cases) {
        const ScriptBody body =
            test::compile_body("global int x\nglobal int a[3, 3]\nglobal str t\n" +
                               std::string(std::string(c.expr).find('"') != std::string::npos ? "t" : "x") +
                               " = " + c.expr + "\n");
        const ArgDescriptor& d = body.descriptors.at(1);
        const std::span<const std::uint8_t> tokens(body.expressions.data() + d.offset, d.length);
        EXPECT_EQ(nvdump::decode_expression(tokens, symbols), c.decoded) << c.expr;
    }
    // The 'W' token declares a two-byte operand, but only one byte follows.
    const std::uint8_t cut[] = {'W', 2, 0, 1};
    EXPECT_EQ(nvdump::decode_expression(cut, symbols), "<cut token>");
}

}  // namespace
}  // namespace nv
