// The dim commands give an array new sizes: the sizes are checked as sizes (at least 1, at most
// 4000000 elements, one per declared dimension), not as subscripts into the declared array.
#include <gtest/gtest.h>

#include "tests/compiler/compile_support.h"

namespace nv {
namespace {

TEST(CompileDim, ResizesCompile) {
    const char* const sources[] = {
        "global int a[10]\ndim_int a[20], 0\n",
        "global int a[10]\ndim_int a[20], 0\na[15] = 1\n",
        "global int a[10], x\nx = a[15]\ndim_int a[20], 0\n",  // the subscript comes before the dim
        "global real r[2, 3]\ndim_float r[4, 6], 0.5\nr[3, 5] = 1.5\n",
        "global str t[5]\ndim_string t[9], \"-\"\n「{t[8]}」\n",
        "global int a[10]\ndim_int var=a[20], value=0\na[15] = 1\n",
        "global int a[10]\ndim_int value=0, a[20]\na[15] = 1\n",
        "global int a[10]\ndim_int a[20],\n        0\na[15] = 1\n",
        "global int a[10], n = 30\ndim_int a[n], 0\n",
        "global int a[10]\ndim_int a[1], 0\n",
        "global int x\ndim_int x, 5\n",
        "global int big[2, 2]\ndim_int big[2000, 2000], 0\n",
        // array_op's resize gives new sizes too.
        "global int a[10]\narray_op a[], resize=20\na[15] = 1\n",
        "global int a[10]\narray_op source=a[], resize += 10\na[15] = 1\n",
    };
    for (const char* source : sources) {
        const nvcom::CompileError e = test::compile_error(source);
        EXPECT_TRUE(e.message.empty()) << source << " -> " << e.format();
    }
}

TEST(CompileDim, AResizeInAnotherScriptCounts) {
    EXPECT_NO_THROW(test::compile_sources({{"a.nvs", "global int a[10]\na[15] = 1\n"},
                                           {"b.nvs", "dim_int a[20], 0\n"}}));
    // A local of one script is not the array another script resizes.
    try {
        test::compile_sources({{"a.nvs", "local int a[10]\na[15] = 1\n"},
                               {"b.nvs", "local int a[10]\ndim_int a[20], 0\n"}});
        FAIL() << "compiled";
    } catch (const nvcom::CompileFailure& f) {
        EXPECT_EQ(f.error.file, "a.nvs");
        EXPECT_NE(f.error.message.find("outside"), std::string::npos) << f.error.format();
    }
}

TEST(CompileDim, BadSizesValuesAndTargetsAreRefused) {
    struct Case {
        const char* source;
        int line;
        int column;
        const char* message;
    };
    const Case cases[] = {
        {"global int a[10]\ndim_int a[0], 0\n", 2, 11, "at least 1"},
        {"global int a[10]\ndim_int a[-3], 0\n", 2, 11, "at least 1"},
        {"global int a[10]\ndim_int a[2 - 2], 0\n", 2, 13, "at least 1"},
        {"global int a[10, 10]\ndim_int a[2001, 2000], 0\n", 2, 17, "at most 4000000"},
        {"global int a[10]\ndim_int a[2, 3], 0\n", 2, 9, "1 dimension(s), but 2 size(s)"},
        {"global int a[10]\ndim_int a, 0\n", 2, 9, "1 dimension(s), but 0 size(s)"},
        {"global int x\ndim_int x[3], 0\n", 2, 9, "not an array"},
        {"global int a[10]\ndim_int a[], 0\n", 2, 9, "give the new sizes"},
        {"global real r[3]\ndim_int r[3], 0\n", 2, 9, "would change its type"},
        {"dim_int mouse_x, 0\n", 1, 9, "system variable"},
        {"global int a[3]\ndim_int a[\"3\"], 0\n", 2, 11, "must be a number"},
        {"global str t[3]\ndim_string t[3], 5\n", 2, 18, "needs a text value"},
        {"global int a[3]\ndim_int a[3], \"x\"\n", 2, 15, "needs a number value"},
        {"global int a[3], b[3]\ndim_int a[3], b\n", 2, 15, "cannot be a whole array"},
        // Arrays that no dim resizes keep their constant subscripts checked, and a negative
        // subscript is refused on any array.
        {"global int a[10], b[2]\ndim_int a[20], 0\nb[2] = 1\n", 3, 3, "outside"},
        {"global int a[10]\ndim_int a[20], 0\na[-1] = 1\n", 3, 3, "outside"},
        {"global int a[10]\narray_op a[], upper\na[15] = 1\n", 3, 3, "outside"},
        // A malformed statement is reported in source order, after an earlier error.
        {"global int a[10]\nwait frames=\"x\"\ndim_int a[2\"], 0\n", 2, 13, "takes a number"},
    };
    for (const Case& c : cases) {
        const nvcom::CompileError e = test::compile_error(c.source);
        EXPECT_EQ(e.line, c.line) << c.source << " -> " << e.message;
        EXPECT_EQ(e.column, c.column) << c.source << " -> " << e.message;
        EXPECT_NE(e.message.find(c.message), std::string::npos) << c.source << " -> " << e.message;
    }
}

}  // namespace
}  // namespace nv
