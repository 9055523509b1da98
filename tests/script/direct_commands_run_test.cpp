// The commands the interpreter runs directly (assignments, ifs, block ends, calls and returns)
// give what the general handlers give, including after an array is given new sizes.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/script_run.h"

namespace nv {
namespace {

using test::ScriptRun;

struct DirectCase {
    const char* name;
    const char* script;
    std::vector<std::pair<std::string, std::int64_t>> expected;  // "variable" or "variable[index]"
};

// Splits at the first bracket. For "hits[2]", open is 4, the name is "hits", and stoll("2]") stops
// at the bracket and gives 2. A reference without a bracket reads a plain variable.
std::int64_t value_of(ScriptRun& run, const std::string& reference) {
    const std::size_t open = reference.find('[');
    if (open == std::string::npos) return run.integer(reference);
    return run.integer(reference.substr(0, open), std::stoll(reference.substr(open + 1)));
}

// In the call case, call *f, 5 leaves param_int[2] at 0, so f returns one value and result_int[2]
// reads 0. In the array case, a[1] = 4 gives x = 5, and the dim fills all 8 elements with 6, so
// a[7] = 11 and 11*2-1 = 21 sets x to 100.
const DirectCase direct_cases[] = {
    {"an if falls through to its elseif and its else",
     "global int hits[3], k\n*SYSTEM_START\n"
     "loop 3\n  k = loop_counter - 1\n"
     "  if k == 2\n    hits[k] = 30\n  elseif k == 1\n    hits[k] = 20\n  else\n    hits[k] = 10\n  end\nend\n"
     "end_engine\n",
     {{"hits[0]", 10}, {"hits[1]", 20}, {"hits[2]", 30}}},
    {"a call clears the parameters and a return the results it does not give",
     "global int a, b, c, d\n*SYSTEM_START\n"
     "call *f, 1, 2\na = result_int[1]\nd = result_int[2]\n"
     "call *f, 5\nb = result_int[1]\nc = result_int[2]\nend_engine\n"
     "*f\n  if param_int[2] != 0\n    return param_int[1] + param_int[2], 7\n  end\n  return param_int[1]\n",
     {{"a", 3}, {"d", 7}, {"b", 5}, {"c", 0}}},
    {"a return from inside an if and a loop gives the caller its own loop back",
     "global int n, seen\n*SYSTEM_START\n"
     "loop 3\n  call *g\n  n += 1\nend\nend_engine\n"
     "*g\n  loop 5\n    if loop_counter == 2\n      seen += 1\n      return\n    end\n  end\n  return\n",
     {{"n", 3}, {"seen", 3}}},
    {"an array that grows keeps its direct readers in step",
     "global int a[2], k = 1, x\n*SYSTEM_START\n"
     "a[k] = 4\nx = a[k] + 1\ndim_int a[8], 6\nk = 7\na[k] = a[k] + x\n"
     "if a[k] * 2 - 1 == 21\n  x = 100\nend\nend_engine\n",
     {{"a[7]", 11}, {"a[1]", 6}, {"x", 100}}},
};

// Each case gets its own run. An ASSERT failure ends the whole test at the first case that fails
// to compile or run.
TEST(DirectCommandsRun, GiveWhatTheGeneralHandlersGive) {
    for (const DirectCase& c : direct_cases) {
        SCOPED_TRACE(c.name);
        ScriptRun run(c.script);
        ASSERT_TRUE(run.compiled()) << run.compile_error();
        ASSERT_FALSE(run.failed()) << run.error();
        for (const auto& [reference, value] : c.expected) EXPECT_EQ(value_of(run, reference), value) << reference;
    }
}

// Assignments to a variable that holds texts, through the same direct commands as numbers.
TEST(DirectCommandsRun, TextsAreJoinedAndAppended) {
    // In each pass t is rebuilt as "abcd!" while u gains "ab". After two passes u is "abab", and
    // the last line appends "7" and "cd".
    ScriptRun run("global str t, u, a = \"ab\", b = \"cd\"\nglobal int n = 7\n*SYSTEM_START\n"
                  "loop 2\n  t = a + b\n  t += \"!\"\n  u += a\nend\n"
                  "u = u + str(n) + b\nend_engine\n");
    ASSERT_TRUE(run.compiled()) << run.compile_error();
    ASSERT_FALSE(run.failed()) << run.error();
    EXPECT_EQ(run.text("t"), "abcd!");
    EXPECT_EQ(run.text("u"), "abab7cd");
}

// The direct call reports nesting as the general one does, at the 64th level.
TEST(DirectCommandsRun, EndlessRecursionStopsAtTheNestingLimit) {
    // Every entered *r adds one before calling again. The first 63 calls succeed and the 64th is
    // refused with 101600, so depth stops at 63.
    ScriptRun run("global int depth\n*SYSTEM_START\ncall *r\nend_engine\n*r\n  depth += 1\n  call *r\n  return\n");
    ASSERT_TRUE(run.compiled()) << run.compile_error();
    EXPECT_TRUE(run.failed());
    EXPECT_EQ(run.error_number(), 101600u);
    EXPECT_EQ(run.integer("depth"), 63);
}

}  // namespace
}  // namespace nv
