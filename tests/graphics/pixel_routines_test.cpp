// The row routines: the plain versions against a per-pixel formula, the processor variants
// byte for byte against the plain versions, over seeded random rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "engine/subsystems.h"
#include "graphics/pixel_routines.h"
#include "support/test_engine.h"

namespace nv {
namespace {

using Row = std::vector<std::uint8_t>;

// Each byte takes the top 8 bits of one 32-bit draw, so a fixed seed gives the same rows on every
// run.
Row random_row(std::mt19937& rng, std::size_t pixels) {
    Row row(pixels * 4);
    for (auto& b : row) b = static_cast<std::uint8_t>(rng() >> 24);
    return row;
}

// Source rows whose alpha bytes favour the ends of the range, where rounding goes wrong.
Row random_source(std::mt19937& rng, std::size_t pixels) {
    // Each pixel's alpha is set to 0 with a one-in-four chance and to 255 with another, the rest
    // keeping their random value.
    Row row = random_row(rng, pixels);
    for (std::size_t p = 0; p < pixels; ++p) {
        const unsigned pick = rng() % 4;
        if (pick == 0) row[p * 4 + 3] = 0;
        if (pick == 1) row[p * 4 + 3] = 255;
    }
    return row;
}

std::vector<std::int32_t> random_ramp(std::mt19937& rng) {
    std::vector<std::int32_t> ramp(256);
    for (auto& w : ramp) w = static_cast<std::int32_t>(rng() % 300) - 40;  // includes <= 1 and 256
    // Entries 0 and 1 are pinned so every ramp holds a weight of 1, which the masked routines
    // skip, and 256, full weight; the other entries run from -40 to 259.
    ramp[0] = 1;
    ramp[1] = 256;
    return ramp;
}

// The value a channel moves toward: the shared table's result for this mode, source byte s and
// destination byte d.
int target(int mode, int s, int d) { return pixel_tables().target(mode, s, d); }
// Floors instead of truncating toward zero, so a negative difference still moves by a step:
// shift8(-200) is -1, where -200 / 256 would give 0.
int shift8(int v) { return static_cast<int>(std::floor(v / 256.0)); }

enum class Family { opaque_full, opaque_opacity, alpha_full, alpha_opacity, opaque_masked, alpha_masked };

// The expected row after one family's routine, pixel by pixel from the formulas.
Row expected_row(Family family, int mode, Row dst, const Row& src, const Row& mask,
                 const std::vector<std::int32_t>& ramp, int a) {
    for (std::size_t p = 0; p < dst.size(); p += 4) {
        // Source alpha of this pixel; the masked families read their weight through the pixel's
        // first mask byte.
        const int as = src[p + 3];
        for (int c = 0; c < 4; ++c) {
            const int d = dst[p + c], s = src[p + c];
            const int t = target(mode, s, d);
            int out = d;
            // Only the opaque families write the alpha channel (c = 3); the alpha and masked
            // families leave the destination alpha as it was.
            switch (family) {
            case Family::opaque_full: out = t; break;
            // With a = 0 the byte stays d, and with a = 256 it becomes t.
            case Family::opaque_opacity: out = d + shift8((t - d) * a); break;
            case Family::alpha_full:
                // Alpha 255 weighs 256 and alpha 0 still weighs 1: multiply of 0 over 200 gives
                // 200 + shift8(-200) = 199, the edge case checked below.
                if (c < 3) out = d + shift8((t - d) * (as + 1));
                break;
            case Family::alpha_opacity:
                // The opacity scales the alpha weight, truncated: a = 128 with alpha 255 gives
                // (128 * 256) >> 8 = 128.
                if (c < 3) out = d + shift8((t - d) * ((a * as + a) >> 8));
                break;
            case Family::opaque_masked: {
                // Weights of 1 or less, negatives included, leave the pixel; weights up to 259 may
                // overshoot t, and the uint8_t cast below keeps only the low byte.
                const int w = ramp[mask[p]];
                if (c < 3 && w > 1) out = d + shift8((t - d) * w);
                break;
            }
            case Family::alpha_masked: {
                const long long w = ramp[mask[p]];
                // Mode 0 weighs by the alpha itself, the other modes by alpha + 1, and the product
                // is divided by 65536: weight 256 at alpha 255 is exactly full for mode 1 but one
                // step short of full for mode 0.
                const long long w2 = w * (mode == 0 ? as : as + 1);
                if (c < 3 && w > 1) out = d + static_cast<int>(std::floor((t - d) * w2 / 65536.0));
                break;
            }
            }
            dst[p + c] = static_cast<std::uint8_t>(out);
        }
    }
    return dst;
}

// Calls the table entry that a family stands for: index 1 is the full-opacity entry and is given
// 256, while index 0 takes the opacity a; the masked entries get the mask, the ramp and zero for
// the last two settings. Every length passed is in bytes, four per pixel.
void run_family(const PixelRoutineSet& set, Family family, int mode, Row& dst, const Row& src,
                const Row& mask, const std::vector<std::int32_t>& ramp, int a) {
    const BlendRoutineTables& b = set.blend;
    switch (family) {
    case Family::opaque_full: b.opaque[mode][1](dst.data(), src.data(), 256, dst.size()); break;
    case Family::opaque_opacity: b.opaque[mode][0](dst.data(), src.data(), a, dst.size()); break;
    case Family::alpha_full: b.alpha[mode][1](dst.data(), src.data(), 256, dst.size()); break;
    case Family::alpha_opacity: b.alpha[mode][0](dst.data(), src.data(), a, dst.size()); break;
    case Family::opaque_masked:
        b.opaque_masked[mode][0](dst.data(), src.data(), mask.data(), ramp.data(), 0, 0, dst.size());
        break;
    case Family::alpha_masked:
        b.alpha_masked[mode][0](dst.data(), src.data(), mask.data(), ramp.data(), 0, 0, dst.size());
        break;
    }
}

constexpr Family all_families[] = {Family::opaque_full, Family::opaque_opacity, Family::alpha_full,
                                   Family::alpha_opacity, Family::opaque_masked, Family::alpha_masked};

// Over every family and mode, and over every opacity 0..256 where the family takes one, the plain
// routines must give expected_row exactly; the other families run once with a = 0, which they
// ignore.
TEST(PlainPixelRoutines, FamiliesFollowTheirFormulas) {
    std::mt19937 rng(1234);
    const PixelRoutineSet& plain = plain_pixel_routines();
    for (Family family : all_families) {
        for (int mode = 0; mode < blend_mode_count; ++mode) {
            const bool uses_opacity = family == Family::opaque_opacity || family == Family::alpha_opacity;
            for (int a = 0; a <= (uses_opacity ? 256 : 0); ++a) {
                // 1 + 2 * (0..19) gives 1 to 39 pixels.
                const std::size_t pixels = 1 + 2 * (rng() % 20);  // odd lengths
                Row dst = random_row(rng, pixels);
                const Row src = random_source(rng, pixels);
                const Row mask = random_row(rng, pixels);
                const auto ramp = random_ramp(rng);
                const Row want = expected_row(family, mode, dst, src, mask, ramp, a);
                run_family(plain, family, mode, dst, src, mask, ramp, a);
                ASSERT_EQ(dst, want) << "family " << static_cast<int>(family) << " mode " << mode << " a " << a;
            }
        }
    }
}

// The slots that stand for table entries are the same routines.
TEST(PlainPixelRoutines, SlotsServeTheirTableEntries) {
    // For both the plain and the SSE2 sets, the named slots are the same function pointers as
    // their table entries; only the first blend_mode_count rows of each table are filled, and the
    // rest up to blend_table_modes stay null.
    for (const PixelRoutineSet* set : {&plain_pixel_routines(), &sse2_pixel_routines()}) {
        const PixelRoutines& r = set->slots;
        const BlendRoutineTables& b = set->blend;
        EXPECT_EQ(b.opaque[0][0], r.normal_opacity);
        EXPECT_EQ(b.alpha[0][1], r.normal_alpha);
        EXPECT_EQ(b.alpha[0][0], r.normal_alpha_opacity);
        EXPECT_EQ(b.opaque_masked[0][1], r.normal_masked);
        EXPECT_EQ(b.opaque[1][1], r.add);
        EXPECT_EQ(b.opaque[1][0], r.add_opacity);
        EXPECT_EQ(b.opaque[3][1], r.multiply);
        EXPECT_EQ(b.opaque[5][0], r.screen_opacity);
        EXPECT_EQ(b.opaque[17][1], r.linear_light);
        for (int m = 0; m < blend_table_modes; ++m) {
            const bool installed = m < blend_mode_count;
            EXPECT_EQ(b.opaque[m][0] != nullptr, installed);
            EXPECT_EQ(b.alpha[m][1] != nullptr, installed);
            EXPECT_EQ(b.alpha_masked[m][0] != nullptr, installed);
        }
    }
}

TEST(PlainPixelRoutines, KernelEdgeCases) {
    const PixelRoutineSet& plain = plain_pixel_routines();
    // A transparent source still moves the destination by 1/256: multiply of 0 over 200.
    Row dst = {200, 200, 200, 90};
    Row src = {0, 0, 0, 0};
    // Index 1 is the full-opacity entry, so a source alpha of 0 gives a weight of alpha + 1 = 1.
    plain.blend.alpha[blend_multiply][1](dst.data(), src.data(), 256, 4);
    EXPECT_EQ(dst, (Row{199, 199, 199, 90}));

    // A masked pixel of ramp weight 1 or less is untouched; the weight-2 one moves (down, by the
    // floor of the shift).
    std::vector<std::int32_t> ramp(256, 0);
    ramp[10] = 1;
    ramp[11] = 2;
    ramp[12] = -7;
    dst = {100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100};
    src = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const Row mask = {10, 0, 0, 0, 11, 0, 0, 0, 12, 0, 0, 0};
    // Pixel 0 (weight 1) and pixel 2 (weight -7) are skipped; pixel 1 has weight 2, so each of its
    // colours becomes 100 + shift8(-100 * 2) = 99, while its alpha stays 100.
    plain.blend.opaque_masked[blend_normal][0](dst.data(), src.data(), mask.data(), ramp.data(), 0, 0, 12);
    EXPECT_EQ(dst, (Row{100, 100, 100, 100, 99, 99, 99, 100, 100, 100, 100, 100}));

    // Drawing a transparent pixel onto a transparent one leaves colour and alpha.
    dst = {10, 20, 30, 0};
    src = {200, 200, 200, 0};
    plain.slots.draw_alpha(dst.data(), src.data(), 256, 256, 4);
    EXPECT_EQ(dst, (Row{10, 20, 30, 0}));
    // An opaque source onto anything gives the source.
    dst = {10, 20, 30, 77};
    src = {200, 100, 0, 255};
    plain.slots.draw_alpha(dst.data(), src.data(), 256, 256, 4);
    EXPECT_EQ(dst, (Row{200, 100, 0, 255}));

    // The slot-8 weights are those of the mask ramp at full opacity.
    for (int softness : {0, 1, 100, 255, 256}) {
        for (int progress : {0, 1, 128, 255, 256}) {
            for (int m = 0; m < 256; ++m) {
                Row d = {50, 150, 250, 33}, s = {250, 150, 50, 200};
                const Row mk = {static_cast<std::uint8_t>(m), 0, 0, 0};
                // No ramp is passed, so the weight comes from progress and softness alone.
                plain.slots.normal_masked(d.data(), s.data(), mk.data(), nullptr, progress, softness, 4);
                int e;
                // Softness 256 is a hard step: mask values below 256 - progress get weight 0, and
                // the rest get 256. Otherwise, for example with softness 100, progress 128 and m
                // 200: 10000 + 6400 - 12800 + 128 = 3728, capped to 255, plus 1 gives 256.
                if (softness == 256) e = m < 256 - progress ? 0 : 256;
                else e = std::min(((m * softness) >> 1) + (softness >> 1) * progress - 128 * softness + progress, 255) + 1;
                Row want = {50, 150, 250, 33};
                // As in the masked family, a weight of 1 or less leaves every channel alone; m = 0
                // with the settings above gives -6271.
                if (e > 1)
                    for (int c = 0; c < 3; ++c) want[c] = static_cast<std::uint8_t>(want[c] + shift8((s[c] - want[c]) * e));
                ASSERT_EQ(d, want) << "m " << m << " P " << progress << " S " << softness;
            }
        }
    }
}

// The draw and merge routines against their formulas, with the product and quotient computed here.
TEST(PlainPixelRoutines, DrawAndMergeWithAlpha) {
    // product truncates r * x / 255; quotient gives the source's share 256 * k / o, with 0 for a
    // fully transparent result instead of dividing by zero; byte clamps to 0..255.
    auto product = [](int r, int x) { return static_cast<int>(std::trunc(r * x / 255.0)); };
    auto quotient = [](int o, int k) { return o == 0 ? 0 : 256 * k / o; };
    auto byte = [](long long v) { return static_cast<std::uint8_t>(std::clamp(v, 0LL, 255LL)); };
    std::mt19937 rng(99);
    const PixelRoutines& r = plain_pixel_routines().slots;
    for (int round = 0; round < 2000; ++round) {
        const int a = static_cast<int>(rng() % 257), b = static_cast<int>(rng() % 257);
        const Row dst0 = random_row(rng, 3), src = random_source(rng, 3);
        Row w21 = dst0, w22 = dst0, w23 = dst0, w24 = dst0;
        for (std::size_t p = 0; p < 12; p += 4) {
            const int ad = dst0[p + 3], as = src[p + 3];
            // draw_alpha: the result alpha is the union of both alphas, and the colour moves
            // toward the source by as over that union, with neither a nor b entering. With ad = 0
            // the share is 256, which gives the source colour.
            int al = ad + as - product(ad, as);
            int k = quotient(al, as);
            w21[p + 3] = static_cast<std::uint8_t>(al);
            for (int c = 0; c < 3; ++c) w21[p + c] = static_cast<std::uint8_t>(dst0[p + c] + shift8((src[p + c] - dst0[p + c]) * k));

            // draw_alpha_opacity: b scales both the alpha the source adds and the colour weight,
            // which is divided by 65536, floored and clamped.
            al = (ad + (((as - product(ad, as)) * b) >> 8)) % 256;
            const long long k2 = static_cast<long long>(quotient(al, as)) * b;
            w22[p + 3] = static_cast<std::uint8_t>(al);
            for (int c = 0; c < 3; ++c)
                w22[p + c] = byte(dst0[p + c] + static_cast<long long>(std::floor((src[p + c] - dst0[p + c]) * k2 / 65536.0)));

            // merge_alpha works as draw_alpha, but the destination alpha is first scaled by a.
            const int ad23 = (ad * a) >> 8;
            al = ad23 + as - product(ad23, as);
            k = quotient(al, as);
            w23[p + 3] = static_cast<std::uint8_t>(al);
            for (int c = 0; c < 3; ++c) w23[p + c] = static_cast<std::uint8_t>(dst0[p + c] + shift8((src[p + c] - dst0[p + c]) * k));

            // merge_alpha_opacity: the source's added alpha uses (as + 1) * ad23 >> 8 in place of
            // product, and the colour takes the b-scaled difference times as / (al + 1), truncated
            // toward zero and clamped.
            al = (ad23 + (((as - (((as + 1) * ad23) >> 8)) * b) >> 8)) % 256;
            w24[p + 3] = static_cast<std::uint8_t>(al);
            for (int c = 0; c < 3; ++c) {
                const int scaled = shift8((src[p + c] - dst0[p + c]) * b);
                w24[p + c] = byte(dst0[p + c] + static_cast<long long>(std::trunc(static_cast<double>(scaled) * as / (al + 1))));
            }
        }
        // Each routine starts from the same dst0 and writes 12 bytes, which is three pixels.
        Row d = dst0;
        r.draw_alpha(d.data(), src.data(), a, b, 12);
        ASSERT_EQ(d, w21);
        d = dst0;
        r.draw_alpha_opacity(d.data(), src.data(), a, b, 12);
        ASSERT_EQ(d, w22) << "b " << b;
        d = dst0;
        r.merge_alpha(d.data(), src.data(), a, b, 12);
        ASSERT_EQ(d, w23);
        d = dst0;
        r.merge_alpha_opacity(d.data(), src.data(), a, b, 12);
        ASSERT_EQ(d, w24) << "a " << a << " b " << b;
    }
}

TEST(PlainPixelRoutines, FillsCopiesCrossFadeAndBoxAverage) {
    std::mt19937 rng(7);
    const PixelRoutines& r = plain_pixel_routines().slots;
    Row row = random_row(rng, 5);
    // The 32-bit value is stored low byte first in each pixel, so 0x11223344 gives 44 33 22 11;
    // every length here is in bytes.
    r.fill_pixels(row.data(), 20, 0x11223344u);
    EXPECT_EQ(row, (Row{0x44, 0x33, 0x22, 0x11, 0x44, 0x33, 0x22, 0x11, 0x44, 0x33, 0x22, 0x11,
                        0x44, 0x33, 0x22, 0x11, 0x44, 0x33, 0x22, 0x11}));
    r.fill_bytes(row.data(), 20, 9);
    EXPECT_EQ(row, Row(20, 9));
    // Only the first 8 bytes are zeroed; byte 8 keeps its 9.
    r.fill_zero(row.data(), 8);
    EXPECT_EQ(row[7], 0);
    EXPECT_EQ(row[8], 9);

    const Row first = random_row(rng, 9), second = random_row(rng, 9);
    for (int w = 0; w <= 256; ++w) {
        Row out(36);
        // Weight 0 gives the first row and 256 the second, each byte moving by shift8 of the
        // difference times w.
        r.cross_fade(out.data(), first.data(), second.data(), w, 36);
        for (std::size_t i = 0; i < 36; ++i) ASSERT_EQ(out[i], first[i] + shift8((second[i] - first[i]) * w));
    }

    // Each 16-byte row holds four pixels and the output holds two, each output pixel averaging a 2
    // x 2 block, truncated. First pixel: (0+3+1+0)/4 = 1, (10+10+10+11)/4 = 10, (20+21+20+20)/4 =
    // 20, (255+255+255+254)/4 = 254; the second block is all 9s.
    const Row top = {0, 10, 20, 255, 3, 10, 21, 255, 9, 9, 9, 9, 9, 9, 9, 9};
    const Row bottom = {1, 10, 20, 255, 0, 11, 20, 254, 9, 9, 9, 9, 9, 9, 9, 9};
    Row out(8);
    r.box_average(out.data(), top.data(), bottom.data(), 8);
    EXPECT_EQ(out, (Row{1, 10, 20, 254, 9, 9, 9, 9}));
}

// The processor variants give the plain bytes for every routine they replace, on rows of every
// length up to a few vectors, every opacity and mask settings on both sides of each rule.
struct VariantCase {
    // Shown in skip messages and test names, and compared with "sse2" where soft light is
    // exempted.
    const char* name;
    const PixelRoutineSet& (*set)();
    // Whether the running processor supports the set; a false result skips each test of the case.
    bool (*available)();
};

// Serves as the SSE2 case's availability check, so that case never skips.
bool always() { return true; }

class PixelVariantTest : public ::testing::TestWithParam<VariantCase> {};

TEST_P(PixelVariantTest, BlendTablesMatchPlain) {
    if (!GetParam().available()) GTEST_SKIP() << "processor lacks " << GetParam().name;
    const PixelRoutineSet& plain = plain_pixel_routines();
    const PixelRoutineSet& fast = GetParam().set();
    std::mt19937 rng(42);
    for (Family family : all_families) {
        for (int mode = 0; mode < blend_mode_count; ++mode) {
            for (int a = -3; a <= 260; ++a) {
                const std::size_t pixels = rng() % 40;
                Row dst = random_row(rng, pixels);
                const Row src = random_source(rng, pixels);
                const Row mask = random_row(rng, pixels);
                auto ramp = random_ramp(rng);
                // Every other round keeps the weights within full opacity, which the vector loops
                // take; weights beyond it send the whole row to the plain routine.
                if (a % 2 == 0)
                    for (auto& w : ramp) w = std::min(w, 256);
                // Both sets run on copies of one row; dst ends up holding the variant's output.
                Row want = dst;
                run_family(plain, family, mode, want, src, mask, ramp, a);
                run_family(fast, family, mode, dst, src, mask, ramp, a);
                ASSERT_EQ(dst, want) << "family " << static_cast<int>(family) << " mode " << mode
                                     << " a " << a << " pixels " << pixels;
            }
        }
    }
}

TEST_P(PixelVariantTest, SlotsMatchPlain) {
    if (!GetParam().available()) GTEST_SKIP() << "processor lacks " << GetParam().name;
    const PixelRoutines& plain = plain_pixel_routines().slots;
    const PixelRoutines& fast = GetParam().set().slots;
    // Thirteen named blend slots, paired plain and variant; each pair runs on copies of one row
    // with the same opacity.
    const BlendRow blend_slots[][2] = {
        {plain.normal_opacity, fast.normal_opacity}, {plain.normal_alpha, fast.normal_alpha},
        {plain.normal_alpha_opacity, fast.normal_alpha_opacity}, {plain.add, fast.add},
        {plain.add_opacity, fast.add_opacity}, {plain.subtract, fast.subtract},
        {plain.multiply, fast.multiply}, {plain.screen, fast.screen},
        {plain.screen_opacity, fast.screen_opacity}, {plain.lighten, fast.lighten},
        {plain.darken, fast.darken}, {plain.linear_burn, fast.linear_burn},
        {plain.linear_light, fast.linear_light},
    };
    std::mt19937 rng(5);
    for (int round = 0; round < 3000; ++round) {
        const std::size_t pixels = rng() % 45;
        // n is the length in bytes that the routines take.
        const std::size_t n = pixels * 4;
        const Row dst = random_row(rng, pixels), src = random_source(rng, pixels), other = random_row(rng, pixels);
        const Row mask = random_row(rng, pixels);
        // The opacity runs from -3 to 260, again past both ends of its range.
        const int a = static_cast<int>(rng() % 264) - 3;
        for (const auto& pair : blend_slots) {
            Row want = dst, got = dst;
            pair[0](want.data(), src.data(), a, n);
            pair[1](got.data(), src.data(), a, n);
            // &pair - blend_slots is the pair's index in the table above.
            ASSERT_EQ(got, want) << "slot index " << (&pair - blend_slots) << " a " << a;
        }
        // Every 7th round pins progress to 256, and every 5th round pins softness to 256, the
        // hard-step case; other rounds draw from -1 to 256, just past both ends.
        const int progress = round % 7 == 0 ? 256 : static_cast<int>(rng() % 258) - 1;
        const int softness = round % 5 == 0 ? 256 : static_cast<int>(rng() % 258) - 1;
        Row want = dst, got = dst;
        plain.normal_masked(want.data(), src.data(), mask.data(), nullptr, progress, softness, n);
        fast.normal_masked(got.data(), src.data(), mask.data(), nullptr, progress, softness, n);
        ASSERT_EQ(got, want) << "masked P " << progress << " S " << softness;
        Row fade_want(n), fade_got(n);
        // cross_fade takes the round's opacity a as its weight.
        plain.cross_fade(fade_want.data(), dst.data(), other.data(), a, n);
        fast.cross_fade(fade_got.data(), dst.data(), other.data(), a, n);
        ASSERT_EQ(fade_got, fade_want);
    }
}

// Every (s, d) pair through every family of every mode: the vector computations of the targets
// must give each table entry, and the weights must combine with them as the plain routines do.
// The source alpha and the mask vary from pixel to pixel, the ramp covers -2..256.
TEST_P(PixelVariantTest, AllChannelPairsMatchPlain) {
    if (!GetParam().available()) GTEST_SKIP() << "processor lacks " << GetParam().name;
    // Pixel s * 256 + d carries s in every source colour channel and d in every destination one,
    // so each of the 65536 pairs meets every channel; the uint8_t casts keep the alpha and mask
    // formulas to one byte.
    Row src(65536 * 4), dst0(65536 * 4), mask(65536 * 4);
    for (int s = 0; s < 256; ++s) {
        for (int d = 0; d < 256; ++d) {
            const std::size_t p = static_cast<std::size_t>(s * 256 + d) * 4;
            for (int c = 0; c < 3; ++c) {
                src[p + c] = static_cast<std::uint8_t>(s);
                dst0[p + c] = static_cast<std::uint8_t>(d);
            }
            src[p + 3] = static_cast<std::uint8_t>(s * 31 + d * 7);
            dst0[p + 3] = static_cast<std::uint8_t>(d);
            mask[p] = static_cast<std::uint8_t>(s + d * 3);
        }
    }
    std::vector<std::int32_t> ramp(256);
    // (m * 37) % 259 lies in 0..258, so the ramp spans -2..256.
    for (int m = 0; m < 256; ++m) ramp[m] = (m * 37) % 259 - 2;
    for (Family family : all_families) {
        const bool uses_opacity = family == Family::opaque_opacity || family == Family::alpha_opacity;
        for (int mode = 0; mode < blend_mode_count; ++mode) {
            // Opacity families run at 1 and at 200, and the others run once at the full 256.
            for (int a : uses_opacity ? std::vector<int>{1, 200} : std::vector<int>{256}) {
                Row want = dst0, got = dst0;
                run_family(plain_pixel_routines(), family, mode, want, src, mask, ramp, a);
                run_family(GetParam().set(), family, mode, got, src, mask, ramp, a);
                ASSERT_EQ(got, want) << "family " << static_cast<int>(family) << " mode " << mode << " a " << a;
            }
        }
    }
}

// Every blend routine of every mode has its vector version (mode 0's full-opacity masked routine
// is slot 8, which has one too), except soft light in SSE2, which lacks the byte shuffles its
// vector form is built on.
TEST_P(PixelVariantTest, EveryBlendRoutineIsReplaced) {
    // A variant counts as replacing a routine when its table holds a different function pointer
    // from the plain set's; for alpha_masked only the index-0 entry is checked.
    if (!GetParam().available()) GTEST_SKIP() << "processor lacks " << GetParam().name;
    const BlendRoutineTables& plain = plain_pixel_routines().blend;
    const BlendRoutineTables& fast = GetParam().set().blend;
    for (int mode = 0; mode < blend_mode_count; ++mode) {
        if (mode == blend_soft_light && std::string(GetParam().name) == "sse2") continue;
        for (int full = 0; full < 2; ++full) {
            EXPECT_NE(fast.opaque[mode][full], plain.opaque[mode][full]) << "opaque mode " << mode << " full " << full;
            EXPECT_NE(fast.alpha[mode][full], plain.alpha[mode][full]) << "alpha mode " << mode << " full " << full;
            EXPECT_NE(fast.opaque_masked[mode][full], plain.opaque_masked[mode][full])
                << "opaque masked mode " << mode << " full " << full;
        }
        EXPECT_NE(fast.alpha_masked[mode][0], plain.alpha_masked[mode][0]) << "alpha masked mode " << mode;
    }
}

// The last argument names each instance after its set, so a case reads as, for example,
// BlendTablesMatchPlain/avx2.
INSTANTIATE_TEST_SUITE_P(Variants, PixelVariantTest,
                         ::testing::Values(VariantCase{"sse2", sse2_pixel_routines, always},
                                           VariantCase{"avx2", avx2_pixel_routines, avx2_available},
                                           VariantCase{"avx512", avx512_pixel_routines, avx512_available}),
                         [](const auto& info) { return std::string(info.param.name); });

// Clears the plain-pixels switch for a test and puts back what the suite was run with.
class PlainSwitchCleared {
public:
    // Keeps the variable's value if it is set, then removes it so the test sees no switch; the
    // destructor puts a saved value back with POSIX setenv, and otherwise unsets it.
    PlainSwitchCleared() {
        if (const char* v = std::getenv("NERIVO_PLAIN_PIXELS")) saved_ = v;
        unsetenv("NERIVO_PLAIN_PIXELS");
    }
    ~PlainSwitchCleared() {
        if (saved_.empty()) unsetenv("NERIVO_PLAIN_PIXELS");
        else setenv("NERIVO_PLAIN_PIXELS", saved_.c_str(), 1);
    }

private:
    std::string saved_;
};

// With every feature present the choice is the widest set: avx512, then avx2 once avx512 is gone,
// then sse2. A false third flag stops at sse2, a false second flag gives plain here, and the
// environment switch gives plain even where sse2 would be chosen.
TEST(PixelVariantChoice, SwitchesAndEnvironment) {
    PlainSwitchCleared cleared;
    ProcessorFeatures f;
    f.sse2 = true;
    f.avx2 = true;
    f.avx512 = true;
    EXPECT_EQ(choose_pixel_variant(f, true, true), PixelVariant::avx512);
    EXPECT_EQ(choose_pixel_variant(f, true, false), PixelVariant::sse2);
    f.avx512 = false;
    EXPECT_EQ(choose_pixel_variant(f, true, true), PixelVariant::avx2);
    EXPECT_EQ(choose_pixel_variant(f, true, false), PixelVariant::sse2);
    EXPECT_EQ(choose_pixel_variant(f, false, true), PixelVariant::plain);
    f.avx2 = false;
    EXPECT_EQ(choose_pixel_variant(f, true, true), PixelVariant::sse2);
    setenv("NERIVO_PLAIN_PIXELS", "1", 1);
    EXPECT_EQ(choose_pixel_variant(f, true, true), PixelVariant::plain);
}

// Start-up fills the engine's routines from the configuration switches.
TEST(PixelVariantChoice, EngineStartUpInstallsTheChosenSet) {
    // Cleared first so that a switch in the suite's environment does not force the plain set.
    PlainSwitchCleared cleared;
    test::TestEngine t;
    Engine& e = t.engine();
    // With allow_mmx off, the plain set is installed.
    e.user_config.allow_mmx = false;
    select_pixel_routines(e);
    EXPECT_EQ(e.graphics.variant, PixelVariant::plain);
    EXPECT_EQ(e.graphics.routines.slots.multiply, plain_pixel_routines().slots.multiply);
    // With allow_mmx on and allow_sse off, the SSE2 set is installed, with its add slot filling
    // the add table entry, and the processor features have been read.
    e.user_config.allow_mmx = true;
    e.user_config.allow_sse = false;
    select_pixel_routines(e);
    EXPECT_EQ(e.graphics.variant, PixelVariant::sse2);
    EXPECT_EQ(e.graphics.routines.blend.opaque[blend_add][1], sse2_pixel_routines().slots.add);
    EXPECT_TRUE(e.graphics.processor.sse2);
}

}  // namespace
}  // namespace nv
