// Expressions decoded once at load must evaluate exactly as their bytes do token by token: the
// same result, the same last variable reference and the same report, in every mode.
#include <gtest/gtest.h>

#include <random>

#include "script/vm_state.h"
#include "support/script_run.h"

namespace nv {
namespace {

using test::ScriptRun;

struct Outcome {
    int result = 0;
    std::uint32_t error = 0;
    EvalSlot slot;
    std::string text;
    VariableReference last;
};

// Evaluates one way after setting the last variable reference to a known value, so that
// expressions which reference no variable show whether they left it alone.
template <class Evaluate>
Outcome outcome_of(Engine& e, Evaluate evaluate) {
    Evaluator& ev = script_state(e).evaluator;
    ev.last = VariableReference{};
    ev.last.variable = 4242;
    ev.last.element = 17;
    e.errors.last_number = 0;
    e.quit_request = false;
    Outcome o;
    o.result = evaluate();
    o.error = e.errors.last_number;
    o.slot = ev.stack[0];
    if (o.slot.string != 0) o.text = ev.strings[o.slot.string];
    o.last = ev.last;
    e.quit_request = false;
    return o;
}

void expect_same(const Outcome& plain, const Outcome& compiled, const std::string& what) {
    EXPECT_EQ(plain.result, compiled.result) << what;
    EXPECT_EQ(plain.error, compiled.error) << what;
    if (plain.result != 0) return;
    EXPECT_EQ(plain.slot.integer, compiled.slot.integer) << what;
    EXPECT_EQ(plain.slot.string != 0, compiled.slot.string != 0) << what;
    EXPECT_EQ(plain.text, compiled.text) << what;
    EXPECT_EQ(plain.last.variable, compiled.last.variable) << what;
    EXPECT_EQ(plain.last.element, compiled.last.element) << what;
    EXPECT_EQ(plain.last.subscript_count, compiled.last.subscript_count) << what;
    EXPECT_EQ(plain.last.subscripts, compiled.last.subscripts) << what;
}

// Random integer expressions over user variables, arrays (some subscripts out of range), system
// variables, a text conversion (which the integer program leaves to the token path) and every
// integer operator.
std::string random_expression(std::mt19937& rng, int depth) {
    static const char* const atoms[] = {"x", "y", "big", "0", "7", "-3", "1", "loop_counter", "int(u)", "param_int[1]",
                                        "a[1, 2]", "a[x % 4, 1]", "a[y, 0]", "a[k, k]", "w[k]"};
    static const char* const operators[] = {"+", "-", "*", "/", "%", "==", "!=", "<", ">", "<=", ">=", "&&", "||",
                                            "&", "|", "^"};
    std::uniform_int_distribution<int> pick(0, 9);
    if (depth == 0 || pick(rng) < 3) {
        std::uniform_int_distribution<std::size_t> atom(0, std::size(atoms) - 1);
        return atoms[atom(rng)];
    }
    if (pick(rng) == 0) return "-(" + random_expression(rng, depth - 1) + ")";
    if (pick(rng) == 0) return "a[" + random_expression(rng, depth - 1) + " & 3, 1]";
    std::uniform_int_distribution<std::size_t> op(0, std::size(operators) - 1);
    return "(" + random_expression(rng, depth - 1) + " " + operators[op(rng)] + " " +
           random_expression(rng, depth - 1) + ")";
}

TEST(CompiledExpression, EvaluatesAsTheTokensDo) {
    std::mt19937 rng(24);
    std::string statements;
    for (int i = 0; i < 300; ++i) statements += "n = " + random_expression(rng, 4) + "\n";
    // Texts and mixed cases, which run as decoded tokens rather than an integer program.
    statements += "t = \"ab\" + str(x) + \"\\t\\q\" + u\n"
                  "t = str(x * y) + str(r)\n"
                  "n = \"a\" == u\n"
                  "n = int(\"0x1F\") + int(u)\n"
                  "n = int(\"12z\")\n";
    ScriptRun run("global int x = 5, y = -3, big = 9223372036854775807, k = 2, n, a[4, 3], w[3]\n"
                  "global real r = 2.75\nglobal str t, u = \"41\"\n"
                  "*SYSTEM_START\na[1, 2] = 11\na[2, 2] = -6\na[3, 1] = 9\nw[2] = 4\nend_engine\n"
                  "*NEVER_RUN\n" +
                  statements);
    ASSERT_TRUE(run.compiled()) << run.compile_error();
    ASSERT_FALSE(run.failed()) << run.error();
    Engine& e = run.engine();
    const ScriptRecord& script = script_state(e).program.scripts[0];
    int integer_programs = 0;
    for (const PreparedArgument& a : script.prepared) {
        if (a.compiled == nullptr || a.id != 1) continue;
        const std::string what = std::string(a.expression.begin(), a.expression.end());
        integer_programs += a.compiled->has_integer_program ? 1 : 0;
        for (int mode = 1; mode <= 4; ++mode) {
            const auto m = static_cast<EvalMode>(mode);
            const Outcome plain = outcome_of(e, [&] { return evaluate_expression(e, m, a.expression); });
            const Outcome compiled = outcome_of(e, [&] { return evaluate_expression(e, m, *a.compiled); });
            expect_same(plain, compiled, "mode " + std::to_string(mode) + ": " + what);
        }
        std::int64_t plain_value = 0, compiled_value = 0;
        const Outcome plain = outcome_of(e, [&] { return evaluate_integer(e, 1, a.expression, plain_value); });
        const Outcome compiled = outcome_of(e, [&] { return evaluate_integer(e, 1, *a.compiled, compiled_value); });
        expect_same(plain, compiled, "integer: " + what);
        EXPECT_EQ(plain_value, compiled_value) << what;
    }
    EXPECT_GT(integer_programs, 150) << "most random expressions should have an integer program";
}

// A compiled expression trusts the check of its variables only until a variable is defined
// again: an integer redefined as a real (or as a text) is then read as the tokens read it.
TEST(CompiledExpression, FollowsAVariableDefinedAgain) {
    ScriptRun run("global int x = 5, y = 3, n\n*SYSTEM_START\nend_engine\n*NEVER_RUN\n"
                  "n = x + y\nn = x * 2 - y\nn = y\n");
    ASSERT_TRUE(run.compiled()) << run.compile_error();
    ASSERT_FALSE(run.failed()) << run.error();
    Engine& e = run.engine();
    const ScriptRecord& script = script_state(e).program.scripts[0];
    Variable& y = script_state(e).variables.slots[1001];
    const auto compare_all = [&](const std::string& when) {
        for (const PreparedArgument& a : script.prepared) {
            if (a.compiled == nullptr || a.id != 1) continue;
            const std::string what = when + ": " + std::string(a.expression.begin(), a.expression.end());
            std::int64_t plain_value = 0, compiled_value = 0;
            const Outcome plain = outcome_of(e, [&] { return evaluate_integer(e, 1, a.expression, plain_value); });
            const Outcome compiled = outcome_of(e, [&] { return evaluate_integer(e, 1, *a.compiled, compiled_value); });
            expect_same(plain, compiled, what);
            EXPECT_EQ(plain_value, compiled_value) << what;
        }
    };
    compare_all("integer");
    InitialValue real;
    real.real = -7.75;
    ASSERT_EQ(define_variable(y, VariableType::real, real), 0);
    compare_all("real");
    InitialValue text;
    text.text = "12";
    ASSERT_EQ(define_variable(y, VariableType::string, text), 0);
    compare_all("text");
}

// Assignments of whole integer expressions take a shorter path; targets that are elements, values
// that read reals or texts, and subscripts out of range must come out as from the general one.
TEST(CompiledExpression, AssignmentsOfExpressionsBehaveAsGeneralOnes) {
    struct Case {
        const char* body;
        const char* variable;
        std::int64_t index;
        std::int64_t expected;
    };
    const Case cases[] = {
        {"x = x + i * 2 - 1", "x", 0, 10 + 3 * 2 - 1},
        {"x -= i * i", "x", 0, 10 - 9},
        {"x = i / 0 + i % 0", "x", 0, 0},
        {"x = r + i", "x", 0, 5},                    // 2.5 + 3 in real arithmetic, cut to 5
        {"a[i, 1] = a[i, 1] + i", "a", 3 * 2 + 1, 4 + 3},
        {"a[1, 1] *= i + 1", "a", 1 * 2 + 1, 4 * 4},
        {"a[0, loop_counter] = 9", "a", 0, 9},      // loop_counter reads 0 outside a loop
        {"s = i + 1", "s", 0, 4},
        {"f = i + x", "f", 0, 13},
        {"loop 3\n  x += loop_counter * i\nend", "x", 0, 10 + 3 * 6},
        {"call *twice, i\nx = result_int[1] + param_int[1]", "x", 0, 6},
    };
    for (const Case& c : cases) {
        ScriptRun run(std::string("global int x = 10, i = 3, a[4, 2] = 4, s\nglobal real r = 2.5, f\n"
                                  "*SYSTEM_START\n") +
                      c.body + "\nend_engine\n*twice\n  return param_int[1] * 2\n");
        ASSERT_TRUE(run.compiled()) << c.body << ": " << run.compile_error();
        ASSERT_FALSE(run.failed()) << c.body << ": " << run.error();
        if (std::string(c.variable) == "f") {
            EXPECT_DOUBLE_EQ(run.real(c.variable, c.index), static_cast<double>(c.expected)) << c.body;
        } else {
            EXPECT_EQ(run.integer(c.variable, c.index), c.expected) << c.body;
        }
    }
    const char* const out_of_range[] = {"a[i + 2, 0] = 1", "x = a[0, i]", "a[0, 0] = a[i + 1, 0] + 1"};
    for (const char* body : out_of_range) {
        ScriptRun run(std::string("global int x, i = 3, a[4, 2]\n*SYSTEM_START\n") + body + "\nend_engine\n");
        ASSERT_TRUE(run.compiled()) << body << ": " << run.compile_error();
        EXPECT_TRUE(run.failed()) << body;
        EXPECT_EQ(run.error_number(), 107010u) << body;
    }
}

// A call whose label was found at load goes there even when that label is the first of the
// label file (index 0, which the descriptor cannot hold apart from "not found").
TEST(CompiledExpression, CallsGoToTheirLabelsWhateverTheirIndex) {
    for (const char* name : {"a", "b", "c", "d", "sub", "x1", "zz"}) {
        ScriptRun run(std::string("global int x\n*SYSTEM_START\ncall *") + name + ", 5\nx += result_int[1]\n" +
                      "call *" + name + ", 7\nx += result_int[1]\nend_engine\n*" + name +
                      "\n  return param_int[1] + 1\n");
        ASSERT_TRUE(run.compiled()) << run.compile_error();
        ASSERT_FALSE(run.failed()) << run.error();
        EXPECT_EQ(run.integer("x"), 14) << name;
    }
}

}  // namespace
}  // namespace nv
