// Control flow, calls and threads, run through the compiler and the interpreter.
#include <gtest/gtest.h>

#include "host/host.h"
#include "script/vm_state.h"
#include "support/script_run.h"

namespace nv {
namespace {

using test::ScriptRun;

TEST(ControlFlowRun, LoopsCountFromOneAndZeroSkipsTheBody) {
    // n is raised before use, so each pass writes loop_counter into seen[1..3], showing it counts
    // 1, 2, 3. The body of loop 0 never runs, so zero stays 0.
    ScriptRun run(
        "global int seen[4], zero, n\n"
        "*SYSTEM_START\n"
        "loop 3\n  n += 1\n  seen[n] = loop_counter\nend\n"
        "loop 0\n  zero = 1\nend\n"
        "end_engine\n");
    ASSERT_TRUE(run.compiled()) << run.compile_error();
    ASSERT_FALSE(run.failed()) << run.error();
    EXPECT_EQ(run.integer("seen", 1), 1);
    EXPECT_EQ(run.integer("seen", 2), 2);
    EXPECT_EQ(run.integer("seen", 3), 3);
    EXPECT_EQ(run.integer("zero"), 0);
}

TEST(ControlFlowRun, BreakAndContinueAcrossNestedLoops) {
    // A bare loop has no count and runs until break. continue goes back to the top of the inner
    // loop and break leaves only that loop, so the outer loop still runs three times. skipped
    // grows only when inner is 1.
    ScriptRun run(
        "global int inner, outer, skipped\n"
        "*SYSTEM_START\n"
        "loop 3\n"
        "  outer += 1\n"
        "  loop\n"
        "    inner += 1\n"
        "    if inner == 2\n      continue\n    end\n"
        "    if inner >= 3\n      break\n    end\n"
        "    skipped += 1\n"
        "  end\n"
        "end\n"
        "end_engine\n");
    ASSERT_TRUE(run.compiled()) << run.compile_error();
    ASSERT_FALSE(run.failed()) << run.error();
    EXPECT_EQ(run.integer("outer"), 3);
    EXPECT_EQ(run.integer("inner"), 5) << "1, 2 (continue), 3 (break); then 4 and 5 break at once";
    EXPECT_EQ(run.integer("skipped"), 1);
}

TEST(ControlFlowRun, BlockBreakCounts) {
    struct Case {
        const char* count;
        bool fails;
        std::int64_t after;
    };
    // block_break 0 and -1 leave no block, so after is set. 1 leaves the inner if before after = 1
    // runs. 3 asks for more blocks than the two open ifs and fails.
    const Case cases[] = {{"0", false, 1}, {"-1", false, 1}, {"1", false, 0}, {"3", true, 0}};
    for (const Case& c : cases) {
        ScriptRun run(std::string("global int x, after\n*SYSTEM_START\n"
                                  "if 1\n  if 1\n    block_break ") + c.count + "\n    after = 1\n  end\nend\nend_engine\n");
        ASSERT_TRUE(run.compiled()) << run.compile_error();
        EXPECT_EQ(run.failed(), c.fails) << c.count << " " << run.error();
        if (c.fails) {
            EXPECT_EQ(run.error_number(), 101300u);
        } else {
            EXPECT_EQ(run.integer("after"), c.after) << c.count;
        }
    }
}

TEST(ControlFlowRun, CallsPassParametersAndResultsAndNestTo63) {
    // Parameter and result indexes count positions across all types. The real is the second value
    // and the text the third, and the text result is the second.
    ScriptRun run(
        "global int depth, got_int, res\nglobal real got_real\nglobal str got_str, res_str\n"
        "*SYSTEM_START\n"
        "call *take, 7, 2.5, \"t\"\n"
        "res = result_int[1]\nres_str = result_str[2]\n"
        "call *deep\n"
        "end_engine\n"
        "*take\n"
        "got_int = param_int[1]\ngot_real = param_real[2]\ngot_str = param_str[3]\n"
        "return 11, \"back\"\n"
        "*deep\n"
        "depth += 1\n"
        "if depth < 63\n  call *deep\nend\n"
        "return\n");
    ASSERT_TRUE(run.compiled()) << run.compile_error();
    ASSERT_FALSE(run.failed()) << run.error();
    EXPECT_EQ(run.integer("got_int"), 7);
    EXPECT_DOUBLE_EQ(run.real("got_real"), 2.5);
    EXPECT_EQ(run.text("got_str"), "t");
    EXPECT_EQ(run.integer("res"), 11);
    EXPECT_EQ(run.text("res_str"), "back");
    EXPECT_EQ(run.integer("depth"), 63);

    // Without the depth guard, 63 calls run their body and the next call is refused with the error
    // number, so depth stops at 63.
    ScriptRun too_deep(
        "global int depth\n*SYSTEM_START\ncall *deep\nend_engine\n"
        "*deep\ndepth += 1\ncall *deep\nreturn\n");
    EXPECT_TRUE(too_deep.failed());
    EXPECT_EQ(too_deep.error_number(), 101600u);
    EXPECT_EQ(too_deep.integer("depth"), 63);
}

// A return from inside the subroutine's ifs and loops gives the caller back its own nesting:
// no block level leaks per call, and the caller's loop_counter and loop ends are its own.
TEST(ControlFlowRun, ReturnFromInsideBlocksAndLoopsRestoresTheCallersNesting) {
    struct Case {
        const char* what;
        const char* caller;  // runs from *SYSTEM_START; the depths are read after it
        const char* callee;  // the label *sub and its body
        const char* checked;
        std::int64_t expected;
    };
    // Each callee returns from inside ifs or loops. counters summing to 1 + 2 + 3 shows the
    // caller's loop_counter survives the callee's own loops, and 14 is 7 * 2 returned from an
    // endless loop.
    const Case cases[] = {
        {"nested ifs, 100 calls", "loop 100\n  call *sub\nend\n",
         "*sub\ncalls += 1\nif 1\n  if 1\n    return\n  end\nend\nreturn\n", "calls", 100},
        {"a loop inside a loop", "loop 3\n  call *sub\n  counters += loop_counter\nend\n",
         "*sub\ncalls += 1\nloop 5\n  loop 7\n    return\n  end\nend\nreturn\n", "counters", 1 + 2 + 3},
        {"a value from an endless loop", "call *sub\ngot = result_int[1]\n",
         "*sub\nloop\n  calls += 1\n  if calls == 7\n    return calls * 2\n  end\nend\n", "got", 14},
        {"10,000 calls in a row", "loop 10000\n  call *sub\nend\n",
         "*sub\nloop\n  if 1\n    calls += 1\n    return\n  end\nend\n", "calls", 10000},
    };
    // The caller's code runs inside one if, and thread_info reads the block and loop depth after
    // it. Any nesting left behind by a return would raise these above 1 and 0.
    for (const Case& c : cases) {
        ScriptRun run(std::string("global int calls, counters, got, blocks, loops\n*SYSTEM_START\n") + "if 1\n" +
                      c.caller +
                      "  thread_info dest=blocks, block_depth=1\n"
                      "  thread_info dest=loops, loop_depth=1\n"
                      "end\n"
                      "end_engine\n" +
                      c.callee);
        ASSERT_TRUE(run.compiled()) << c.what << ": " << run.compile_error();
        ASSERT_FALSE(run.failed()) << c.what << ": " << run.error();
        EXPECT_TRUE(run.ended()) << c.what;
        EXPECT_EQ(run.integer(c.checked), c.expected) << c.what;
        EXPECT_EQ(run.integer("blocks"), 1) << c.what << ": the caller's own if only";
        EXPECT_EQ(run.integer("loops"), 0) << c.what;
    }
}

TEST(ControlFlowRun, JumpInsideASubroutineAddsTheCallersBlockDepth) {
    // The depth read after the jump is 3: the caller's two ifs around the call plus the sub's own
    // if that contains *inside.
    ScriptRun run(
        "global int depth\n"
        "*SYSTEM_START\n"
        "if 1\n  if 1\n    call *sub\n  end\nend\n"
        "end_engine\n"
        "*sub\n"
        "if 1\n"
        "  jump *inside\n"
        "*inside\n"
        "  thread_info dest=depth, block_depth=1\n"
        "end\n"
        "return\n");
    ASSERT_TRUE(run.compiled()) << run.compile_error();
    ASSERT_FALSE(run.failed()) << run.error();
    EXPECT_EQ(run.integer("depth"), 3);
}

TEST(ControlFlowRun, ReturnAtDepthZeroEndsAThreadButNotSystem) {
    // The worker returns with no call to return to, which ends it after one run. The same return
    // in SYSTEM is an error.
    ScriptRun run(
        "global int ran\n"
        "*SYSTEM_START\n"
        "thread_start \"worker\", *work\n"
        "wait 2\n"
        "end_engine\n"
        "*work\n"
        "ran += 1\n"
        "return\n");
    ASSERT_TRUE(run.compiled()) << run.compile_error();
    ASSERT_FALSE(run.failed()) << run.error();
    EXPECT_EQ(run.integer("ran"), 1);

    ScriptRun system("*SYSTEM_START\nreturn\n");
    EXPECT_TRUE(system.failed());
    EXPECT_EQ(system.error_number(), 101300u);
}

TEST(ControlFlowRun, ThreadsRunLargestKeyFirstAndEqualKeysNewestFirst) {
    // c has the largest order key and runs first. a and b share 5, and b, started later, runs
    // before a.
    ScriptRun run(
        "global str order\n"
        "*SYSTEM_START\n"
        "thread_start \"a\", *a, order=5\n"
        "thread_start \"b\", *b, order=5\n"
        "thread_start \"c\", *c, order=9\n"
        "wait 3\n"
        "end_engine\n"
        "*a\norder += \"a\"\nreturn\n"
        "*b\norder += \"b\"\nreturn\n"
        "*c\norder += \"c\"\nreturn\n");
    ASSERT_TRUE(run.compiled()) << run.compile_error();
    ASSERT_FALSE(run.failed()) << run.error();
    EXPECT_EQ(run.text("order"), "cba");
}

// A repeated pass runs inside the same frame step: the clock has not moved, and a thread that
// waited one frame runs again before the step ends.
TEST(ControlFlowRun, RepeatedPassRunsWaitingThreadsAgainInTheSameFrame) {
    // SYSTEM turns on the repeated pass and then waits one frame. before and after being equal
    // shows that wait ended without the clock moving, and the worker waited one frame and still
    // ran again at the same timer value.
    ScriptRun run(
        "global int before, after, runs, seen[3]\n"
        "*SYSTEM_START\n"
        "thread_start \"w\", *work\n"
        "wait 1\n"
        "thread_start repeat_pass=1\n"
        "before = timer[0]\n"
        "wait 1\n"
        "after = timer[0]\n"
        "wait 1\n"
        "end_engine\n"
        "*work\n"
        "loop\n  runs += 1\n  seen[runs] = timer[0]\n  wait 1\nend\n");
    ASSERT_TRUE(run.compiled()) << run.compile_error();
    ASSERT_FALSE(run.failed()) << run.error();
    EXPECT_EQ(run.frames_run(), 3);
    EXPECT_EQ(run.integer("after"), run.integer("before"));
    ASSERT_EQ(run.integer("runs"), 2);
    EXPECT_EQ(run.integer("seen", 1), run.integer("seen", 2)) << "the other thread ran in both passes";
}

// A two-frame wait spans 33 or 34 ms. A wait in milliseconds ends on a frame, so it lasts at least
// 100 ms and overshoots by less than one frame.
TEST(ControlFlowRun, WaitsInFramesAndMillisecondsOnTheVirtualClock) {
    ScriptRun run(
        "global int f1, f2, f3, t0, t1\n"
        "*SYSTEM_START\n"
        "f1 = timer[0]\n"
        "wait 1\n"
        "f2 = timer[0]\n"
        "wait 2\n"
        "f3 = timer[0]\n"
        "t0 = timer[0]\n"
        "wait ms=100\n"
        "t1 = timer[0]\n"
        "end_engine\n",
        200);
    ASSERT_TRUE(run.compiled()) << run.compile_error();
    ASSERT_FALSE(run.failed()) << run.error();
    // One frame is 16 or 17 ms on the virtual clock.
    EXPECT_GE(run.integer("f2") - run.integer("f1"), 16);
    EXPECT_LE(run.integer("f2") - run.integer("f1"), 17);
    EXPECT_GE(run.integer("f3") - run.integer("f2"), 33);
    EXPECT_LE(run.integer("f3") - run.integer("f2"), 34);
    EXPECT_GE(run.integer("t1") - run.integer("t0"), 100);
    EXPECT_LT(run.integer("t1") - run.integer("t0"), 100 + 17);
}

TEST(ControlFlowRun, StoppedTimerLosesTheStoppedTime) {
    // Timer 2 is switched off for the 500 ms wait while timer 1 runs on. So their difference is at
    // least 500 and less than one frame more.
    ScriptRun run(
        "global int diff\n"
        "*SYSTEM_START\n"
        "timer_control timer2=0\n"
        "wait ms=500\n"
        "timer_control timer2=1\n"
        "wait 3\n"
        "diff = timer[1] - timer[2]\n"
        "end_engine\n",
        200);
    ASSERT_TRUE(run.compiled()) << run.compile_error();
    ASSERT_FALSE(run.failed()) << run.error();
    EXPECT_GE(run.integer("diff"), 500);
    EXPECT_LT(run.integer("diff"), 500 + 17);
}

TEST(ControlFlowRun, SnapshotRestoresTheSameCommandAndStacks) {
    // The worker is caught waiting in the if of its first loop pass, and deleting it stops the
    // original. So both increments of restored come from the copy started from the snapshot, which
    // resumes after the wait and then runs the second pass.
    ScriptRun run(
        "global str snap\nglobal int n, restored, depth\n"
        "*SYSTEM_START\n"
        "thread_start \"w\", *work\n"
        "wait 2\n"
        "thread_info \"w\", snap, snapshot=1\n"
        "thread_delete \"w\"\n"
        "thread_start \"w2\", *idle\n"
        "thread_start \"w2\", snapshot=snap\n"
        "wait 3\n"
        "end_engine\n"
        "*idle\nwait 100\nreturn\n"
        "*work\n"
        "loop 2\n"
        "  n += 1\n"
        "  if n == 1\n    wait 5\n  end\n"
        "  thread_info dest=depth, loop_depth=1\n"
        "  restored += 1\n"
        "end\n"
        "return\n");
    ASSERT_TRUE(run.compiled()) << run.compile_error();
    ASSERT_FALSE(run.failed()) << run.error();
    // The copy resumes after the wait inside the loop and block of the first iteration.
    EXPECT_EQ(run.integer("depth"), 1);
    EXPECT_EQ(run.integer("n"), 2);
    EXPECT_EQ(run.integer("restored"), 2);
}

// A started thread reads its integer start values as given and its real ones cut to an integer
// on the way; its text values are evaluated (an error in one stops the game) but not kept.
TEST(ControlFlowRun, ThreadStartValuesKeepIntegersTruncateRealsAndDropTexts) {
    // Reals are cut toward zero, 2.75 to 2 and -2.75 to -2, and int5 gets 0.25 * 100, which reads
    // 25. The text value leaves thread_str[4] empty, overwriting unset.
    ScriptRun run(
        "global int i, scaled\nglobal real r2, r3\nglobal str t4 = \"unset\"\n"
        "*SYSTEM_START\n"
        "thread_start \"w\", *work, 16, 2.75, -2.75, \"in\", int5=0.25 * 100\n"
        "wait 2\n"
        "end_engine\n"
        "*work\n"
        "i = thread_int[1]\nr2 = thread_real[2]\nr3 = thread_real[3]\nt4 = thread_str[4]\n"
        "scaled = thread_int[5]\n"
        "return\n");
    ASSERT_TRUE(run.compiled()) << run.compile_error();
    ASSERT_FALSE(run.failed()) << run.error();
    EXPECT_EQ(run.integer("i"), 16);
    EXPECT_DOUBLE_EQ(run.real("r2"), 2.0);
    EXPECT_DOUBLE_EQ(run.real("r3"), -2.0);
    EXPECT_EQ(run.text("t4"), "");
    EXPECT_EQ(run.integer("scaled"), 25);

    // names has three elements and n is 5. So evaluating the text value fails with the same
    // out-of-range number as the subscript tests, even though the text would be dropped.
    ScriptRun bad(
        "global str names[3]\nglobal int n = 5\n"
        "*SYSTEM_START\n"
        "thread_start \"w\", *work, str1=names[n]\n"
        "end_engine\n"
        "*work\nreturn\n");
    ASSERT_TRUE(bad.compiled()) << bad.compile_error();
    EXPECT_TRUE(bad.failed());
    EXPECT_EQ(bad.error_number(), 107010u);
}

// The text values of call and the value of dim_string are computed in integer arithmetic: a real
// read there is cut to an integer first. An assignment computes the same text with reals.
TEST(ControlFlowRun, CallTextsAndDimStringValuesUseIntegerArithmetic) {
    // In a call, str(1.5) reads 1.5 as 1, and r * 3 reads r as 2 before multiplying, giving 6
    // rather than 7.5. A text already held in a variable passes unchanged, and the label itself
    // can be a text expression, here take.
    ScriptRun run(
        "global real r = 2.5\n"
        "global str by_call, by_dim[1], by_assign, by_real_var, by_variable, prepared, label\n"
        "*SYSTEM_START\n"
        "call *take, \"v=\" + str(1.5)\nby_call = result_str[1]\n"
        "call *take, \"v=\" + str(r * 3)\nby_real_var = result_str[1]\n"
        "prepared = \"v=\" + str(1.5)\n"
        "call *take, prepared\nby_variable = result_str[1]\n"
        "call \"ta\" + \"ke\", str(0.5)\nlabel = result_str[1]\n"
        "dim_string by_dim[1], \"v=\" + str(1.5)\n"
        "by_assign = \"v=\" + str(1.5)\n"
        "end_engine\n"
        "*take\nreturn param_str[1]\n");
    ASSERT_TRUE(run.compiled()) << run.compile_error();
    ASSERT_FALSE(run.failed()) << run.error();
    EXPECT_EQ(run.text("by_call"), "v=1");
    EXPECT_EQ(run.text("by_real_var"), "v=6");
    EXPECT_EQ(run.text("by_variable"), "v=1.500000");
    EXPECT_EQ(run.text("label"), "0");
    EXPECT_EQ(run.text("by_dim", 0), "v=1");
    EXPECT_EQ(run.text("by_assign"), "v=1.500000");
}

}  // namespace
}  // namespace nv

namespace nv {
namespace {

// The SYSTEM thread is found by the plain name SYSTEM, and deleting it reports an error number
// instead.
TEST(ThreadPathRun, SystemIsNamedByItsPlainPath) {
    ScriptRun run(
        "global int found\n"
        "*SYSTEM_START\n"
        "thread_info \"SYSTEM\", found, exists=1\n"
        "thread_delete \"SYSTEM\"\n");
    ASSERT_TRUE(run.compiled()) << run.compile_error();
    EXPECT_EQ(run.integer("found"), 1);
    EXPECT_EQ(run.error_number(), 101420u);
}

}  // namespace
}  // namespace nv
