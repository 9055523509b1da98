// The placement computation: the formulas by hand, and the command on script arrays.
#include "graphics/placement.h"

#include <gtest/gtest.h>

#include "support/script_run.h"

namespace nv {
namespace {

using test::ScriptRun;

TEST(Placement, PlainAndDepthFormsByHand) {
    PlacementSettings plain;
    plain.i[7] = 1;
    plain.f[13] = 400;
    plain.f[16] = 50;
    plain.f[18] = 200;
    plain.f[14] = 10;
    plain.f[17] = 30;
    plain.f[19] = 5;
    const PlacementResult a = compute_placement(plain);
    EXPECT_EQ(a.r[0], 300.0);  // 400 - 200 * 50 / 100
    EXPECT_EQ(a.r[1], 8.5);    // 10 - 5 * 30 / 100
    EXPECT_EQ(a.r[2], 50.0);
    EXPECT_EQ(a.r[3], 30.0);

    PlacementSettings zero;
    EXPECT_EQ(compute_placement(zero).r, (std::array<double, 4>{0, 0, 0, 0}));
    zero.i[5] = -801;  // halved toward zero: -400
    zero.i[6] = 801;
    EXPECT_EQ(compute_placement(zero).r, (std::array<double, 4>{-400, 400, 0, 0}));

    // 100 units of depth double S, -100 halve it: R33 = S x F(16) / 100.
    PlacementSettings depth;
    depth.f[16] = 100;
    depth.f[17] = 50;
    depth.f[15] = -100;
    EXPECT_EQ(compute_placement(depth).r[2], 200.0);
    EXPECT_EQ(compute_placement(depth).r[3], 100.0);
    depth.f[15] = 0;
    depth.f[27] = -100;
    EXPECT_EQ(compute_placement(depth).r[2], 50.0);

    // The full depth form with I(1) != I(2) and I(4) set: X = 100 x 2^((F5 - F8 + F27) / 100)
    // = 200, S = 100 x 2^((F5 - F24 + F27) / 100) = 400.
    PlacementSettings full;
    full.i[1] = 1;
    full.i[4] = 1;
    full.i[5] = 640;
    full.f[5] = 100;
    full.f[8] = 0;
    full.f[24] = -100;
    full.f[20] = 50;   // p = 0.5
    full.f[3] = 20;
    full.f[6] = 30;
    full.f[9] = 4;
    full.f[11] = 8;
    full.f[13] = 10;
    full.f[22] = 2;
    full.f[18] = 3;
    full.f[25] = 1;
    full.f[16] = 80;
    // PX = 320 + 8 x 0.5 + (30 - 4 - 0.5 x 20) x 200 / 100 = 356; + 4 x 200 / 100 = 364;
    // + ((10 + 2) x 0.5 - 3 - 1) x 400 / 100 = 372; R31 = 372 + (100 - 80) x 3 x 400 / 10000
    // = 374.4; R33 = 400 x 80 / 100 = 320.
    const PlacementResult r = compute_placement(full);
    EXPECT_DOUBLE_EQ(r.r[0], 374.4);
    EXPECT_DOUBLE_EQ(r.r[2], 320.0);
}

TEST(Placement, TheCommandWritesTheElementsTheArrayHas) {
    ScriptRun run(
        "global int i[8], n[40]\nglobal real f[40], g[32]\n*SYSTEM_START\n"
        "i[7] = 1\nf[13] = 400\nf[16] = 50\nf[18] = 200\nf[31] = -1\nf[34] = -1\n"
        "placement_compute i, f\n"
        "g[13] = 400\ng[16] = 50\ng[18] = 200\nplacement_compute i, g\n"
        "n[13] = 7\nn[16] = 50\nn[18] = 3\nplacement_compute i, n\n"
        "end_engine\n");
    ASSERT_TRUE(run.compiled()) << run.compile_error();
    ASSERT_FALSE(run.failed()) << run.error();
    EXPECT_EQ(run.real("f", 31), 300.0);
    EXPECT_EQ(run.real("f", 32), 0.0);
    EXPECT_EQ(run.real("f", 33), 50.0);
    EXPECT_EQ(run.real("f", 34), 0.0);
    EXPECT_EQ(run.real("g", 31), 300.0) << "a 32-element array takes R31 alone";
    EXPECT_EQ(run.integer("n", 31), 5) << "7 - 3 x 50 / 100 = 5.5, truncated";
    EXPECT_EQ(run.integer("n", 33), 50);
}

TEST(Placement, ATextArrayCannotTakeTheResults) {
    ScriptRun run("global int i[8]\nglobal str s[40]\n*SYSTEM_START\nplacement_compute i, s\nend_engine\n");
    ASSERT_TRUE(run.compiled()) << run.compile_error();
    EXPECT_TRUE(run.failed());
    EXPECT_EQ(run.error_number(), 101140u);
}

}  // namespace
}  // namespace nv
