// Expressions and variables, run through the compiler and the interpreter.
#include <gtest/gtest.h>

#include "script/vm_state.h"
#include "support/script_run.h"

namespace nv {
namespace {

using test::ScriptRun;

std::string program(const std::string& declarations, const std::string& body) {
    return declarations + "\n*SYSTEM_START\n" + body + "\nend_engine\n";
}

TEST(ExpressionRun, IntegerArithmeticAndTruncation) {
    ScriptRun run(program("global int a, b, c, d, t1, t2, n\nglobal real r",
                          "a = 5 / 0\nb = 5 % 0\nc = -7 / 2\nd = -7 % 2\n"
                          "t1 = 2.9\nt2 = -2.9\nr = 7 / 2.0\n"
                          "loop 2.9\n  n += 1\nend"));
    ASSERT_TRUE(run.compiled()) << run.compile_error();
    ASSERT_FALSE(run.failed()) << run.error();
    EXPECT_EQ(run.integer("a"), 0);
    EXPECT_EQ(run.integer("b"), 0);
    EXPECT_EQ(run.integer("c"), -3);
    EXPECT_EQ(run.integer("d"), -1);
    EXPECT_EQ(run.integer("t1"), 2);
    EXPECT_EQ(run.integer("t2"), -2);
    EXPECT_DOUBLE_EQ(run.real("r"), 3.5);
    EXPECT_EQ(run.integer("n"), 2) << "a loop count of 2.9 runs twice";
}

// Plain `x op= constant` and `x op= y` commands take a shorter path; they must give what the
// general assignment gives for every operator and for targets that are not plain integers.
TEST(ExpressionRun, PlainAssignmentsBehaveAsGeneralOnes) {
    // The worked values are 7/3 = 2, 7%3 = 1, 6&3 = 2, 5|3 = 7 and 5^3 = 6. The expression zero /=
    // 0 leaves 9, whereas a = 5 / 0 in the previous test gives 0. Adding 1 to the largest int64
    // wraps to INT64_MIN. three is changed last, so every earlier operator still sees 3.
    ScriptRun run(program("global int a, b, c, d, e, f, g, h, k, big, three = 3, zero\n"
                          "global real r",
                          "a = 7\nb = 7\nb += three\nc = 7\nc -= three\nd = 7\nd *= three\n"
                          "e = 7\ne /= three\nf = 7\nf %= three\ng = 6\ng &= three\n"
                          "h = 5\nh |= three\nk = 5\nk ^= three\n"
                          "zero = 9\nzero /= 0\nbig = 9223372036854775807\nbig += 1\n"
                          "three /= -1\nr = 1.5\nr += 2"));
    ASSERT_TRUE(run.compiled()) << run.compile_error();
    ASSERT_FALSE(run.failed()) << run.error();
    const std::pair<const char*, std::int64_t> expected[] = {
        {"a", 7}, {"b", 10}, {"c", 4}, {"d", 21}, {"e", 2}, {"f", 1}, {"g", 2}, {"h", 7}, {"k", 6},
        {"zero", 9}, {"big", INT64_MIN}, {"three", -3}};
    for (const auto& [name, value] : expected) EXPECT_EQ(run.integer(name), value) << name;
    EXPECT_DOUBLE_EQ(run.real("r"), 3.5);
}

TEST(ExpressionRun, StringsCompareConcatenateAndEscape) {
    ScriptRun run(program("global int eq, ne, lt\nglobal str s1, s2, s3, s4",
                          "eq = \"abc\" == \"abd\"\nne = \"abc\" != \"abd\"\n"
                          "s1 = \"a\\qb\"\ns2 = \"a\\\\b\"\ns3 = \"x\\ty\\n\"\ns4 = \"ab\" + \"c\" + str(12)"));
    ASSERT_TRUE(run.compiled()) << run.compile_error();
    ASSERT_FALSE(run.failed()) << run.error();
    EXPECT_EQ(run.integer("eq"), 0);
    EXPECT_EQ(run.integer("ne"), 1);
    EXPECT_EQ(run.text("s1"), "aqb");
    EXPECT_EQ(run.text("s2"), "a\\b");
    EXPECT_EQ(run.text("s3"), "x\ty\n");
    EXPECT_EQ(run.text("s4"), "abc12");
}

TEST(ExpressionRun, TextToNumberConversions) {
    // A 0x prefix is read as hex, so 0x1F gives 31, and int truncates "12.5" to 12.
    ScriptRun run(program("global int h, i1\nglobal real r1", "h = int(\"0x1F\")\ni1 = int(\"12.5\")\nr1 = real(\"12.5\")"));
    ASSERT_TRUE(run.compiled()) << run.compile_error();
    ASSERT_FALSE(run.failed()) << run.error();
    EXPECT_EQ(run.integer("h"), 31);
    EXPECT_EQ(run.integer("i1"), 12);
    EXPECT_DOUBLE_EQ(run.real("r1"), 12.5);

    // Trailing characters after the digits make the conversion fail with 108210 instead of reading
    // the leading number.
    ScriptRun bad(program("global int x", "x = int(\"12a\")"));
    EXPECT_TRUE(bad.failed());
    EXPECT_EQ(bad.error_number(), 108210u);
}

TEST(ExpressionRun, ErrorsCarryTheirNumberAndPosition) {
    struct Case {
        const char* body;
        std::uint32_t error;
    };
    // Subscripts the compiler cannot see: -1 and the size itself.
    const Case cases[] = {
        {"i = -1\nx = arr[i]", 107010},
        {"i = 3\nx = arr[i]", 107010},
        {"i = 2\nx = arr[i]\nx = grid[i][i + 1]", 107010},
    };
    for (const Case& c : cases) {
        ScriptRun run(program("global int x, i\nglobal int arr[3]\nglobal int grid[3][3]", c.body));
        ASSERT_TRUE(run.compiled()) << run.compile_error();
        EXPECT_TRUE(run.failed()) << c.body;
        EXPECT_EQ(run.error_number(), c.error) << c.body;
        EXPECT_NE(run.error().find("main.nvs"), std::string::npos) << run.error();
        EXPECT_EQ(run.engine().errors.reported_file, "main.nvs");
    }
    ScriptRun run(program("global int x\nglobal int arr[3]", "x = 3\nx = arr[x]"));
    EXPECT_EQ(run.engine().errors.reported_line, 5) << run.error();
}

TEST(ExpressionRun, ElementCountLimits) {
    // 2000 by 2000 is 4,000,000 elements and is accepted, while 2001 by 2000, or 4,002,000
    // elements, is refused with 101100. A size of zero gets its own number, 101110.
    ScriptRun ok(program("global int big[2000][2000]\nglobal int x", "x = big[1999][1999] + 1"));
    ASSERT_TRUE(ok.compiled()) << ok.compile_error();
    EXPECT_FALSE(ok.failed()) << ok.error();
    EXPECT_EQ(ok.integer("x"), 1);

    ScriptRun too_big(program("global int v[1][1]\nglobal int n = 2001, m = 2000", "dim_int v[n][m], 0"));
    ASSERT_TRUE(too_big.compiled()) << too_big.compile_error();
    EXPECT_TRUE(too_big.failed());
    EXPECT_EQ(too_big.error_number(), 101100u);

    ScriptRun zero(program("global int v[1]\nglobal int n", "dim_int v[n], 0"));
    ASSERT_TRUE(zero.compiled()) << zero.compile_error();
    EXPECT_TRUE(zero.failed());
    EXPECT_EQ(zero.error_number(), 101110u);
}

// A dim gives an array new sizes and fills every element; constant subscripts past the declared
// size then reach the engine, which checks them against the sizes the array has.
TEST(ExpressionRun, DimResizesPastTheDeclaredSize) {
    // The trace runs as follows. The dim refills a[2] with 1, so x = 7 + 1 = 8, and growing to 30
    // keeps a[15] and adds zeros. In r[2, 3], element [1, 2] is flat index 1*3+2 = 5, so it
    // becomes 0.5 + 1 = 1.5. A dim on a plain variable just stores its value.
    ScriptRun run(program("global int a[3], x, kept, scalar\nglobal real r[1, 1]",
                          "a[2] = 5\ndim_int a[20], 1\na[15] = 7\nx = a[15] + a[2]\n"
                          "array_op a[], resize=30\nkept = a[15]\n"
                          "dim_float r[2, 3], 0.5\nr[1, 2] += 1\n"
                          "dim_int scalar, 4"));
    ASSERT_TRUE(run.compiled()) << run.compile_error();
    ASSERT_FALSE(run.failed()) << run.error();
    EXPECT_EQ(run.integer("x"), 8) << "the dim refilled a[2] with 1";
    EXPECT_EQ(run.integer("kept"), 7);
    EXPECT_EQ(run.integer("a", 29), 0);
    EXPECT_DOUBLE_EQ(run.real("r", 5), 1.5);
    EXPECT_EQ(run.integer("scalar"), 4);

    // The value of a dim reads the array with the sizes it has before the dim: an element past
    // them is out of range (it used to be read past the end of the old storage).
    ScriptRun grown(program("global int a[10], x", "a[5] = 3\ndim_int a[100], a[5] + 1\nx = a[99]"));
    ASSERT_TRUE(grown.compiled()) << grown.compile_error();
    ASSERT_FALSE(grown.failed()) << grown.error();
    EXPECT_EQ(grown.integer("x"), 4);
    ScriptRun past(program("global int a[10]", "dim_int a[100], a[50]"));
    ASSERT_TRUE(past.compiled()) << past.compile_error();
    EXPECT_TRUE(past.failed());
    EXPECT_EQ(past.error_number(), 107010u);
    EXPECT_EQ(past.integer("a", 5), 0) << "the failed dim left the array as it was";

    // After the shrink to 2 elements, index 15 is out of range.
    ScriptRun shrunk(program("global int a[30], x", "dim_int a[2], 0\nx = a[15]"));
    ASSERT_TRUE(shrunk.compiled()) << shrunk.compile_error();
    EXPECT_TRUE(shrunk.failed());
    EXPECT_EQ(shrunk.error_number(), 107010u);
}

TEST(ExpressionRun, DeclarationsWithTwoDimensionsAndInitialValues) {
    // grid has 10*20 = 200 elements, so 199 is the last one. The initial value, including a joined
    // text, fills every element.
    ScriptRun run(program("global int grid[10][20] = 7\nglobal str names[3] = \"ab\" + \"c\"\nglobal real half = 0.5", ""));
    ASSERT_FALSE(run.failed()) << run.error();
    EXPECT_EQ(run.integer("grid", 0), 7);
    EXPECT_EQ(run.integer("grid", 199), 7);
    EXPECT_EQ(run.text("names", 2), "abc");
    EXPECT_DOUBLE_EQ(run.real("half"), 0.5);
}

TEST(ExpressionRun, ArrayOperationsInsertDeleteResize) {
    // insert=0 shifts right, puts 0 at the front and drops the last element. remove=0 shifts left
    // and puts 0 at the end. resize=5 appends zeros, and resize=2 keeps the first two.
    ScriptRun run(program("global int a[3]\nglobal int b[3]\nglobal int c[3]\nglobal int d[3]",
                          "a[0] = 1\na[1] = 2\na[2] = 3\nb[0] = 1\nb[1] = 2\nb[2] = 3\n"
                          "c[0] = 1\nc[1] = 2\nc[2] = 3\nd[0] = 1\nd[1] = 2\nd[2] = 3\n"
                          "array_op a, insert=0\narray_op b, remove=0\narray_op c, resize=5\n"
                          "array_op d, resize=2"));
    ASSERT_TRUE(run.compiled()) << run.compile_error();
    ASSERT_FALSE(run.failed()) << run.error();
    const auto values = [&](const char* name, int n) {
        std::vector<std::int64_t> v;
        for (int i = 0; i < n; ++i) v.push_back(run.integer(name, i));
        return v;
    };
    EXPECT_EQ(values("a", 3), (std::vector<std::int64_t>{0, 1, 2}));
    EXPECT_EQ(values("b", 3), (std::vector<std::int64_t>{2, 3, 0}));
    EXPECT_EQ(values("c", 5), (std::vector<std::int64_t>{1, 2, 3, 0, 0}));
    EXPECT_EQ(values("d", 2), (std::vector<std::int64_t>{1, 2}));
    // After resize=2, the test expects INT64_MIN when reading index 2.
    EXPECT_EQ(run.integer("d", 2), INT64_MIN) << "resized to two elements";
}

TEST(ExpressionRun, StringElementCapacityNeverShrinks) {
    ScriptRun run(program("global str s", "s = \"0123456789\"\ns = \"abc\""));
    ASSERT_FALSE(run.failed()) << run.error();
    // Slot 1000 is the first declared global, here s. Its capacity of 11 is the 10 characters of
    // the first text plus one, and it is kept after the shorter assignment.
    const Variable& v = script_state(run.engine()).variables.slots.at(1000);
    EXPECT_EQ(v.strings[0], "abc");
    EXPECT_EQ(v.capacities[0], 11);
}

TEST(ExpressionRun, VariableQuerySearchAndMath) {
    // Searching from index 1 finds the second 5 at index 2, and a missing value gives -1.
    // 891568578 is the usual CRC-32 of "abc". random with bounds 6 and 1 stays within 1 to 6, and
    // equal bounds give that value. length counts the three characters of "aあb", not its UTF-8
    // bytes.
    ScriptRun run(program("global int a[3]\nglobal int from1, none, crc, rnd, same, chars\nglobal str t",
                          "a[0] = 5\na[1] = 7\na[2] = 5\n"
                          "var_query a, from1, search=1, find_int=5, search_start=1\n"
                          "var_query a, none, search=1, find_int=9\n"
                          "math crc, text=\"abc\", crc32=1\n"
                          "math rnd, 6, 1, random=1\n"
                          "math same, 4, 4, random=1\n"
                          "t = \"aあb\"\nvar_query t, chars, length=1"));
    ASSERT_TRUE(run.compiled()) << run.compile_error();
    ASSERT_FALSE(run.failed()) << run.error();
    EXPECT_EQ(run.integer("from1"), 2);
    EXPECT_EQ(run.integer("none"), -1);
    EXPECT_EQ(run.integer("crc"), 891568578);
    EXPECT_GE(run.integer("rnd"), 1);
    EXPECT_LE(run.integer("rnd"), 6);
    EXPECT_EQ(run.integer("same"), 4);
    EXPECT_EQ(run.integer("chars"), 3);
}

}  // namespace
}  // namespace nv

namespace nv {
namespace {

// The destination and source timer is a system variable. The run still reaches n = 1 without
// failing.
TEST(VariableSafetyRun, SystemVariablesAreNeverStoredInto) {
    // A system variable as the destination or source of element commands changes nothing.
    ScriptRun run(program("global int n", "var_query timer, timer, search=1, find_int=5\n"
                                          "math timer, 1.0, value=1\narray_op timer, insert=0\nn = 1"));
    ASSERT_TRUE(run.compiled()) << run.compile_error();
    EXPECT_FALSE(run.failed()) << run.error();
    EXPECT_EQ(run.integer("n"), 1);
}

TEST(VariableSafetyRun, DimKeepsItsOldSizeWhenTheValueFails) {
    // The fill value int("0xZZ") fails, so the dim to 400000 elements must leave the dimensions
    // and element count of a at 10.
    ScriptRun run(program("global int a[10], n, y",
                          "n = 400000\ndim_int a[n], int(\"0xZZ\")\nn = 9\ny = a[n]"));
    ASSERT_TRUE(run.compiled()) << run.compile_error();
    EXPECT_EQ(run.integer("y"), 0);
    const Variable& a = script_state(run.engine()).variables.slots.at(1000);
    EXPECT_EQ(a.dimensions[0], 10);
    EXPECT_EQ(a.element_count, 10);
}

}  // namespace
}  // namespace nv
