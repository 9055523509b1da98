// Hostile sources, compiled in process: deep nesting, long chains, long lines, oversized texts
// and files, and include fan-outs each compile or end in one located error, never in a crash, a
// hang or exhausted memory.
#include <gtest/gtest.h>

#include "script/formats/script_files.h"
#include "tests/compiler/compile_support.h"
#include "tools/nvcom/expression.h"

namespace nv {
namespace {

std::string repeat(const std::string& text, std::size_t count) {
    std::string out;
    out.reserve(text.size() * count);
    for (std::size_t i = 0; i < count; ++i) out += text;
    return out;
}

// The column of byte offset `byte` of a UTF-8 line.
int column_at(const std::string& line, std::size_t byte) {
    int column = 1;
    for (std::size_t i = 0; i < byte; ++i) column += (static_cast<unsigned char>(line[i]) & 0xC0) != 0x80;
    return column;
}

// "" when the source compiles, else its error.
std::string compile_problem(const std::string& source) {
    try {
        test::compile_sources({{"main.nvs", source}});
    } catch (const nvcom::CompileFailure& f) {
        return f.error.format().substr(0, 300);
    }
    return "";
}

void expect_error_at(const std::string& source, int line, int column, const std::string& message,
                     const std::string& what) {
    const nvcom::CompileError e = test::compile_error(source);
    EXPECT_LT(e.format().size(), 1000u) << what << ": a long line is shown in part";
    EXPECT_EQ(e.line, line) << what << ": " << e.message;
    EXPECT_EQ(e.column, column) << what << ": " << e.message;
    EXPECT_NE(e.message.find(message), std::string::npos) << what << ": " << e.message;
}

TEST(CompileHostileSources, NestingUpToTheLimitCompilesAndDeeperIsALocatedError) {
    const std::string declarations = "global int x\nglobal int a[1]\nglobal str t\n";
    struct Shape {
        const char* what;
        const char* target;
        std::string open, operand, close;  // one level: open ... close around the operand
        std::size_t inner;                 // where in `open` the level's first operand starts
    };
    const Shape shapes[] = {
        {"parentheses", "x", "(", "1", ")", 1},
        {"subscripts", "x", "a[", "0", "]", 2},
        {"unary minus", "x", "-", "x", "", 1},
        {"logical not", "x", "!", "x", "", 1},
        {"conversions", "t", "str(", "x", ")", 4},
        {"operators of every precedence", "x", "(x || x && x | x ^ x & x == x < x + x * ", "x", ")", 1},
    };
    const int limit = nvcom::max_expression_nesting;
    for (const Shape& s : shapes) {
        const auto statement = [&](int levels) {
            return std::string(s.target) + " = " + repeat(s.open, levels) + s.operand + repeat(s.close, levels) + "\n";
        };
        EXPECT_EQ(compile_problem(declarations + statement(limit)), "") << s.what;
        // The error points at the first operand nested one level too deep.
        const std::string deeper = statement(limit + 1);
        const std::size_t operand = 4 + s.open.size() * static_cast<std::size_t>(limit) + s.inner;
        expect_error_at(declarations + deeper, 4, column_at(deeper, operand), "nest too deeply", s.what);
        // Far deeper nesting stops at the same place instead of exhausting the stack.
        const std::string far = statement(5000);
        expect_error_at(declarations + far, 4, column_at(far, operand), "nest too deeply", s.what);
    }
    // Every place that holds an expression has the limit: a message value, an initial value.
    const std::string parens = repeat("(", 5000) + "1" + repeat(")", 5000);
    expect_error_at("「{" + parens + "}」\n", 1, 3 + limit + 1, "nest too deeply", "message value");
    expect_error_at("global int y = " + parens + "\n", 1, 16 + limit + 1, "nest too deeply", "initial value");
}

TEST(CompileHostileSources, LongChainsOfOperatorsCompile) {
    // A chain is a tree as deep as it is long: parsing, checking, encoding, constant folding,
    // label collection and freeing it must not take stack for each term.
    const std::size_t terms = 100000;
    const auto chain = [&](const std::string& term, const std::string& op) {
        std::string out = term;
        for (std::size_t i = 1; i < terms; ++i) out += op + term;
        return out;
    };
    const std::string declarations = "global int x\nglobal real r\nglobal str t\nglobal int a[1]\n";

    const ScriptBody sum = test::compile_body(declarations + "x = " + chain("x", " + ") + "\n");
    // Each x is a 6-byte variable token and each + a 3-byte operator token.
    EXPECT_EQ(sum.descriptors.at(1).length, terms * 6 + (terms - 1) * 3);

    auto files = test::compile_sources({{"main.nvs", "global int y = " + chain("1", " + ") + "\n"}});
    std::vector<Declaration> declared;
    ASSERT_TRUE(read_declaration_file(files.at("nvbin\\nvv.vbn"), declared));
    ASSERT_FALSE(declared.empty());
    EXPECT_EQ(declared.back().number, 1000);  // the first project variable
    EXPECT_EQ(declared.back().int_value, static_cast<std::int64_t>(terms));

    const std::string sources[] = {
        declarations + "if " + chain("x == 1", " && ") + "\nend\n",    // a condition
        declarations + "r = " + chain("r", " * ") + "\n",               // real arithmetic, checked
        declarations + "*L\nt = " + chain("*L", " + ") + "\n",          // labels, collected
        declarations + "dim_int a[" + chain("1", " + ") + "]\n",         // a constant size
    };
    for (const std::string& source : sources) EXPECT_EQ(compile_problem(source), "") << source.substr(0, 80);

    // The checks still reach the far end of a chain.
    const std::string mixed = "r = " + chain("r", " + ") + " + x % 2";
    expect_error_at(declarations + mixed + "\n", 5, column_at(mixed, mixed.size() - 3),
                    "needs integer arithmetic", "an integer operator at the end of a real chain");
}

TEST(CompileHostileSources, TenMegabyteLinesAreReadInLinearTime) {
    // Columns were counted from the start of the line for every token: quadratic in the line.
    const std::string name(48, 'v');
    const std::size_t count = 10 * 1024 * 1024 / (name.size() + 1);

    // A statement of 200,000 long tokens with a stray character at its end.
    const std::string statement = "x = " + repeat(name + " ", count) + "$";
    expect_error_at("global int x\n" + statement + "\n", 2, column_at(statement, statement.size() - 1),
                    "unexpected character `$`", "statement");

    // A message line with escapes and values all along it, and an empty value at its end.
    const std::string unit = "\\a" + repeat("か", 30) + "{x}";
    const std::string message = "「" + repeat(unit, 10 * 1024 * 1024 / unit.size()) + "{}」";
    expect_error_at("global int x\n" + message + "\n", 2, column_at(message, message.size() - 5),
                    "an empty `{}`", "message line");
}

TEST(CompileHostileSources, TextsLongerThanATextTokenHoldsAreLocatedErrors) {
    const std::string declarations = "global str t\n";
    // The token's 16-bit operand length covers two delimiters and the text.
    const ScriptBody longest = test::compile_body(declarations + "t = \"" + std::string(65533, 'a') + "\"\n");
    const ArgDescriptor& d = longest.descriptors.at(1);
    ASSERT_EQ(d.length, 3u + 0xFFFF);
    EXPECT_EQ(longest.expressions[d.offset], 'M');
    EXPECT_EQ(longest.expressions[d.offset + 1] | longest.expressions[d.offset + 2] << 8, 0xFFFF);

    struct Case {
        std::string statement;
        int column;  // of the text that is too long
    };
    const Case too_long[] = {
        {"t = \"" + std::string(65534, 'a') + "\"", 5},
        {"t = \"" + repeat("\\\\", 32767) + "\"", 5},  // each backslash is written twice
        {"t = \"a\" + \"" + std::string(100000, 'a') + "\"", 11},
    };
    for (const Case& c : too_long) {
        expect_error_at(declarations + c.statement + "\n", 2, c.column, "this text is too long", c.statement.substr(0, 12));
    }
}

TEST(CompileHostileSources, SourcesOverTheSizeLimitAreRefused) {
    const std::string huge = ";" + std::string(nvcom::max_source_bytes, 'a') + "\n";
    try {
        test::compile_sources({{"main.nvs", huge}});
        ADD_FAILURE() << "a script over the limit compiled";
    } catch (const nvcom::CompileFailure& f) {
        EXPECT_EQ(f.error.file, "main.nvs");
        EXPECT_NE(f.error.message.find("more than 16 MiB"), std::string::npos) << f.error.message;
    }
    try {
        test::compile_sources({{"main.nvs", "global int x\ninclude \"big.nvi\"\n"}}, {{"big.nvi", huge}});
        ADD_FAILURE() << "an include over the limit compiled";
    } catch (const nvcom::CompileFailure& f) {
        EXPECT_EQ(f.error.file, "main.nvs");
        EXPECT_EQ(f.error.line, 2);
        EXPECT_EQ(f.error.column, 9);
        EXPECT_NE(f.error.message.find("more than 16 MiB"), std::string::npos) << f.error.message;
    }
}

TEST(CompileHostileSources, IncludeFanOutsStopAtTheExpansionBudget) {
    struct Case {
        const char* what;
        std::size_t fan_out;  // includes of the next file in each file
        int levels;           // files that include, below the script
        std::string leaf;     // the text of the last file
        const char* message;
    };
    const Case cases[] = {
        {"many small files", 4, 8, "x = 1\n", "more than 65536 files are included"},
        {"many bytes", 9, 1, ";" + std::string(1024 * 1024, 'a') + "\n", "more than 64 MiB"},
        {"many lines", 3, 2, std::string(100000, '\n'), "more than 2097152 lines"},
    };
    for (const Case& c : cases) {
        std::map<std::string, std::string> files;
        const auto name = [](int level) { return "level" + std::to_string(level) + ".nvi"; };
        const auto includes = [&](int level) { return repeat("include \"" + name(level) + "\"\n", c.fan_out); };
        for (int level = 1; level <= c.levels; ++level) files[name(level)] = includes(level + 1);
        files[name(c.levels + 1)] = c.leaf;
        std::map<std::string, int> reads;
        nvcom::CompileInput in;
        in.scripts = {{"main.nvs", "global int x\n" + includes(1)}};
        in.require_system_start = false;
        in.read_file = [&](const std::string& file) -> std::optional<std::string> {
            ++reads[file];
            return files.at(file);
        };
        try {
            nvcom::compile(in);
            ADD_FAILURE() << c.what << ": compiled";
        } catch (const nvcom::CompileFailure& f) {
            EXPECT_NE(f.error.message.find(c.message), std::string::npos) << c.what << ": " << f.error.format();
            EXPECT_GT(f.error.line, 0) << c.what;
            EXPECT_EQ(f.error.column, 9) << c.what;  // the file name of an include
        }
        // However often a file is included, it is read once.
        for (const auto& [file, count] : reads) EXPECT_EQ(count, 1) << c.what << ": " << file;
    }
}

}  // namespace
}  // namespace nv
