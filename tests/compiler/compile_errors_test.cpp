// Malformed sources: each gets one precise error with its position.
#include <gtest/gtest.h>

#include "tests/compiler/compile_support.h"

namespace nv {
namespace {

// Each source is compiled alone as main.nvs. Lines and columns count from 1, and the message only
// has to contain the expected text.
TEST(CompileErrors, PositionAndMessage) {
    struct Case {
        const char* source;
        int line;
        int column;
        const char* message;
    };
    // Columns count characters, not bytes: in "「😀」" the emoji is column 2. In "「値{1 + }」" column 8
    // is the closing brace, where the missing value should be.
    const Case cases[] = {
        {"layr_create \"a\"\n", 1, 1, "did you mean `layer_create`"},
        {"layer_create \"a\", widht=3\n", 1, 19, "did you mean `width`"},
        {"global int x\nx = \"a\"\n", 2, 5, "needs a number"},
        {"global str t\nt = 1 + t\n", 2, 7, "cannot add text and a number"},
        {"jump *nowhere\n", 1, 6, "unknown label *nowhere"},
        {"*a\n*a\n", 2, 1, "already defined"},
        {"if 1\n", 1, 1, "has no `end`"},
        {"end\n", 1, 1, "without `if` or `loop`"},
        {"else\n", 1, 1, "without `if`"},
        {"break\n", 1, 1, "outside a loop"},
        {"global int a[3]\na[3] = 1\n", 2, 3, "outside"},
        {"global int a[3, 3]\na[1] = 1\n", 2, 1, "2 dimension(s)"},
        {"global real r\nglobal int x\nx = r % 2\n", 3, 7, "integer"},
        {"global str s = \"a\n", 1, 16, "closing quote"},
        {"wait frames=\"x\"\n", 1, 13, "takes a number"},
        {"「😀」\n", 1, 2, "no Shift-JIS form"},
        {"global str k = \"aｱ\"\n", 1, 16, "half-width katakana"},
        {"mouse_x = 3\n", 1, 1, "cannot be assigned"},
        {"global int wait\n", 1, 12, "name of a command"},
        {"global int x\nx = y\n", 2, 5, "unknown variable `y`"},
        {"message_settings delay=1, delay=2\n", 1, 27, "given twice"},
        {"include \"missing.nvi\"\n", 1, 9, "cannot read"},
        {"x = 1 2\n", 1, 1, "unknown command"},
        {"global int x\nx = 12abc\n", 2, 7, "malformed number"},
        {"「値{1 + }」\n", 1, 8, "expected a value"},
    };
    for (const Case& c : cases) {
        const nvcom::CompileError e = test::compile_error(c.source);
        EXPECT_EQ(e.file, "main.nvs") << c.source;
        EXPECT_EQ(e.line, c.line) << c.source;
        EXPECT_EQ(e.column, c.column) << c.source << " -> " << e.message;
        EXPECT_NE(e.message.find(c.message), std::string::npos) << c.source << " -> " << e.message;
    }
}

TEST(CompileErrors, FormatShowsTheLineAndACaret) {
    // The tab counts as one column, so `framse` starts at column 7.
    const nvcom::CompileError e = test::compile_error("\twait framse=1\n");
    // The caret line repeats the tab, so the caret lines up under the word however wide the tab is
    // shown.
    EXPECT_EQ(e.format(),
              "main.nvs:1:7: error: `wait` has no parameter `framse` (did you mean `frames`?)\n"
              "  \twait framse=1\n"
              "  \t     ^\n");
}

TEST(CompileErrors, ALongLineIsShownAroundTheColumn) {
    // "x = " plus 100 × "1 + " is 404 characters, so q sits at index 404, column 405.
    std::string line = "x = ";
    for (int i = 0; i < 100; ++i) line += "1 + ";
    line += "q";
    for (int i = 0; i < 100; ++i) line += " + 1";
    const nvcom::CompileError e = test::compile_error("global int x\n" + line + "\n");
    ASSERT_EQ(e.column, 405);
    // 100 characters on each side of the column, the caret under it.
    EXPECT_EQ(e.format(), "main.nvs:2:405: error: unknown variable `q`\n"
                          "  ..." + line.substr(304, 201) + "...\n"
                          "  " + std::string(103, ' ') + "^\n");
}

TEST(CompileErrors, IncludedFileErrorsNameTheIncludedFile) {
    try {
        // compile_sources throws CompileFailure on an error, so FAIL is only reached when
        // compilation succeeds.
        test::compile_sources({{"main.nvs", "include \"lib/common.nvi\"\n"}},
                              {{"lib/common.nvi", "global int x\nx = \n"}});
        FAIL() << "compiled";
    } catch (const nvcom::CompileFailure& f) {
        EXPECT_EQ(f.error.file, "lib/common.nvi");
        EXPECT_EQ(f.error.line, 2);
    }
}

}  // namespace
}  // namespace nv
