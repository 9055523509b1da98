// The value a destination channel moves towards, for every blend mode, computed in vector
// registers by the SIMD row kernels. Each must equal the mode's 256 x 256 table entry for every
// (s, d) pair; the variant tests run all 65,536 pairs through every kernel.
//
// The modes that need more than byte arithmetic work in 16-bit lanes, one channel 0..255 per
// lane; their divisions go through single precision where the quotient truncates exactly, and soft
// light takes its two square-root factors, which depend on d alone, from small tables through
// byte shuffles (so it has no SSE2 form: computing the factors there was slower than the plain
// table loop). Include only from pixel_simd_kernels.h.
#pragma once

#include <cstdint>

#include "graphics/blend_tables.h"

namespace nv {
namespace {

template <class V>
struct SimdTargets {
    using R = typename V::Reg;
    using F = typename V::Float;

    static R words(short v) { return V::set16(v); }
    static R select(R mask, R yes, R no) { return V::select(mask, yes, no); }

    // floor(x / 255) for 0 <= x <= 65025.
    static R div255(R x) { return V::srli16_8(V::add16(V::add16(x, words(1)), V::srli16_8(x))); }
    static R multiply(R s, R d) { return div255(V::mullo16(s, d)); }

    // floor(a / b) in 32-bit lanes for a 0..65535 and b 1..510, through single precision: a
    // quotient below 256 that is not a whole number lies at least 1/510 from the next one, far
    // more than the rounding error of a correctly rounded division there (2^-16), so truncating
    // gives the integer quotient; a quotient of 256 or more never rounds below 256.
    static R quotient32(R a, R b) { return V::trunc(V::fdiv(V::to_float(a), V::to_float(b))); }

    // min(floor(a / b), 255) for a 0..65535 and b 1..510.
    static R quotient(R a, R b) {
        const R z = V::zero();
        const R lo = quotient32(V::unpacklo16(a, z), V::unpacklo16(b, z));
        const R hi = quotient32(V::unpackhi16(a, z), V::unpackhi16(b, z));
        return V::min16(V::packs32(lo, hi), words(255));  // the signed pack saturates at 32767
    }

    // Overlay with `x` the value that picks the branch and `y` the other one; hard light is the
    // same formula with the roles of source and destination swapped.
    static R overlay(R y, R x) {
        const R two_x = V::add16(x, x);
        const R low = V::cmpgt16(words(128), x);
        const R factor = select(low, two_x, V::sub16(words(512), two_x));  // at most 254
        const R offset = V::andnot(low, V::sub16(two_x, words(257)));
        const R t = V::add16(div255(V::mullo16(y, factor)), offset);
        return select(V::cmpeq16(x, words(128)), y, t);
    }

    static R divide(R s, R d) {
        // d = 0 divides by 1 instead: 255 * s is then 0 for s = 0 and clamps to 255 otherwise.
        return quotient(V::mullo16(s, words(255)), V::max16(d, words(1)));
    }

    static R color_dodge(R s, R d) { return quotient(V::slli16_8(d), V::sub16(words(256), s)); }

    static R color_burn(R s, R d) {
        return V::sub16(words(255), quotient(V::slli16_8(V::sub16(words(255), d)), V::add16(s, words(1))));
    }

    static R vivid_light(R s, R d) {
        // Below 128 the numerator is 255 * (2s + d - 255), and a negative one gives 0.
        const R low = V::cmpgt16(words(128), s);
        const R two_s = V::add16(s, s);
        const R rise = V::max16(V::sub16(V::add16(two_s, d), words(255)), V::zero());
        const R numerator = V::mullo16(select(low, rise, d), words(255));
        // s = 0 has a numerator of 0 and s = 255 a divisor of 0: both divide by 1, and s = 255
        // is set to 255 afterwards.
        const R divisor = V::max16(select(low, two_s, V::sub16(words(510), two_s)), words(1));
        return V::or_(quotient(numerator, divisor), V::and_(V::cmpeq16(s, words(255)), words(255)));
    }

    static R pin_light(R s, R d) {
        const R two_s = V::add16(s, s);
        return select(V::cmpgt16(words(128), s), V::min16(d, two_s), V::max16(d, V::sub16(two_s, words(255))));
    }

    // ceil(sqrt(256 - d) * (768 - 8d)) for d 0..32, the one place it is used: the smallest c
    // with c * c >= 64 * (96 - d)^2 * (256 - d), in whole numbers.
    static constexpr std::uint16_t scaled_root_ceil(int d) {
        const long long n = 64LL * (96 - d) * (96 - d) * (256 - d);
        long long low = 0, high = 1 << 14;  // c * c >= n holds at high, not at low
        while (high - low > 1) {
            const long long mid = (low + high) / 2;
            (mid * mid >= n ? high : low) = mid;
        }
        return static_cast<std::uint16_t>(high);
    }

    // ceil(sqrt(256 - d)) on bytes, from one 256-entry lookup or from byte shuffles.
    static R root_ceil_bytes(R d) {
        if constexpr (V::byte_lookup256) {
            static constexpr struct Table {
                alignas(64) std::uint8_t root[256];
                constexpr Table() : root() {
                    for (int v = 0; v < 256; ++v) {
                        int r = 0;
                        while (r * r < 256 - v) ++r;
                        root[v] = static_cast<std::uint8_t>(r);
                    }
                }
            } table;
            return V::lookup256(table.root, d);
        } else if constexpr (V::byte_shuffle) {
            // By the high four bits: the value at the start of that block of 16, less the
            // thresholds inside the block (at most three) that the low four bits reach.
            static constexpr struct Tables {
                alignas(16) std::uint8_t start[16];
                alignas(16) std::uint8_t inside[3][16];  // the thresholds' low four bits, 16 for none
                constexpr Tables() : start(), inside() {
                    for (int h = 0; h < 16; ++h) {
                        int r = 0;
                        while (r * r < 256 - 16 * h) ++r;
                        start[h] = static_cast<std::uint8_t>(r);
                        int n = 0;
                        for (int k = 1; k <= 15; ++k) {
                            const int t = 256 - k * k;
                            if (t > 16 * h && t < 16 * h + 16) inside[n++][h] = static_cast<std::uint8_t>(t - 16 * h);
                        }
                        for (; n < 3; ++n) inside[n][h] = 16;
                    }
                }
            } tables;
            const R nibble = V::set8(15);
            const R high = V::and_(V::srli16_4(d), nibble), low = V::and_(d, nibble);
            R r = V::shuffle8(V::table16(tables.start), high);
            for (const auto& inside : tables.inside)
                r = V::add8(r, V::cmpgt8(V::add8(low, V::set8(1)), V::shuffle8(V::table16(inside), high)));  // -1 where low >= threshold
            return r;
        } else {
            static_assert(V::byte_shuffle, "soft light needs byte shuffles");
        }
    }

    // ceil(sqrt(256 - d) * (768 - 8d)) for the bytes of d in 0..32 (other values give anything),
    // in 16-bit lanes for the low and the high unpack: looked up by the low four bits of d in
    // one 16-entry table per byte of the result and per block of 16 values of d.
    static void scaled_root_words(R d, R& lo, R& hi) {
        if constexpr (V::byte_shuffle) {
            struct Tables {
                alignas(16) std::uint8_t low[3][16];
                alignas(16) std::uint8_t high[3][16];
            };
            static constexpr Tables tables = [] {
                Tables t{};
                for (int v = 0; v <= 32; ++v) {
                    t.low[v / 16][v % 16] = static_cast<std::uint8_t>(scaled_root_ceil(v) & 0xFF);
                    t.high[v / 16][v % 16] = static_cast<std::uint8_t>(scaled_root_ceil(v) >> 8);
                }
                return t;
            }();
            const R index = V::and_(d, V::set8(15));
            const R past15 = V::cmpgt8(d, V::set8(15));
            const R past31 = V::cmpgt8(d, V::set8(31));
            const auto plane = [&](const std::uint8_t (*t)[16]) {
                const R b0 = V::shuffle8(V::table16(t[0]), index);
                const R b1 = V::shuffle8(V::table16(t[1]), index);
                const R b2 = V::shuffle8(V::table16(t[2]), index);
                return select(past31, b2, select(past15, b1, b0));
            };
            const R low = plane(tables.low), high = plane(tables.high);
            lo = V::unpacklo8(low, high);
            hi = V::unpackhi8(low, high);
        } else {
            static_assert(V::byte_shuffle, "soft light needs byte shuffles");
        }
    }

    // Soft light in 16-bit lanes from the two factors: q1 = 16384 - ceil(sqrt(256 - d)) and
    // q2 = 16384 - ceil(sqrt(256 - d) * (768 - 8d)), then d + ((s - 128) * q >> 15 or 16), the
    // 32-bit product taken from its two 16-bit halves.
    static R soft_light_words(R s, R d, R root_ceil, R scaled_ceil) {
        const R bright = V::cmpgt16(s, words(127));
        const R dark = V::cmpgt16(words(33), d);
        const R q = V::sub16(words(16384), select(V::and_(bright, dark), scaled_ceil, root_ceil));
        const R u = V::sub16(s, words(128));
        const R high = V::mulhi16(u, q);
        const R shifted15 = V::or_(V::slli16_1(high), V::srli16_15(V::mullo16(u, q)));
        const R e = select(V::andnot(dark, bright), high, shifted15);
        return V::max16(V::min16(V::add16(d, e), words(255)), V::zero());
    }

    // Soft light of whole byte vectors, as 16-bit lanes of the low and the high unpack.
    static void soft_light(R s, R d, R& tl, R& th) {
        const R z = V::zero();
        const R root = root_ceil_bytes(d);
        R scaled_lo, scaled_hi;
        scaled_root_words(d, scaled_lo, scaled_hi);
        tl = soft_light_words(V::unpacklo8(s, z), V::unpacklo8(d, z), V::unpacklo8(root, z), scaled_lo);
        th = soft_light_words(V::unpackhi8(s, z), V::unpackhi8(d, z), V::unpackhi8(root, z), scaled_hi);
    }

    // Modes computed in 16-bit lanes; the others work on the bytes directly.
    template <int Mode>
    static constexpr bool in_words = Mode == blend_multiply || Mode == blend_divide || Mode == blend_screen ||
                                     Mode == blend_exclusion || Mode == blend_overlay || Mode == blend_color_dodge ||
                                     Mode == blend_color_burn || Mode == blend_hard_light || Mode == blend_vivid_light ||
                                     Mode == blend_pin_light;

    // The target in 16-bit lanes, 0..255 each.
    template <int Mode>
    static R word_target(R s, R d) {
        if constexpr (Mode == blend_multiply) return multiply(s, d);
        else if constexpr (Mode == blend_divide) return divide(s, d);
        else if constexpr (Mode == blend_screen) return V::sub16(V::add16(s, d), multiply(s, d));
        else if constexpr (Mode == blend_exclusion) {
            const R m = multiply(s, d);
            return V::sub16(V::add16(s, d), V::add16(m, m));
        } else if constexpr (Mode == blend_overlay) return overlay(s, d);
        else if constexpr (Mode == blend_color_dodge) return color_dodge(s, d);
        else if constexpr (Mode == blend_color_burn) return color_burn(s, d);
        else if constexpr (Mode == blend_hard_light) return overlay(d, s);
        else if constexpr (Mode == blend_vivid_light) return vivid_light(s, d);
        else if constexpr (Mode == blend_pin_light) return pin_light(s, d);
        else static_assert(Mode < 0, "mode works on bytes");
    }

    // The target on whole bytes.
    template <int Mode>
    static R byte_target(R s, R d) {
        if constexpr (Mode == blend_normal) return s;
        else if constexpr (Mode == blend_add) return V::adds_u8(s, d);
        else if constexpr (Mode == blend_subtract) return V::subs_u8(s, d);
        else if constexpr (Mode == blend_lighten) return V::max_u8(s, d);
        else if constexpr (Mode == blend_darken) return V::min_u8(s, d);
        else if constexpr (Mode == blend_difference) return V::or_(V::subs_u8(s, d), V::subs_u8(d, s));
        else if constexpr (Mode == blend_linear_burn) return V::subs_u8(s, V::xor_(d, V::set32(-1)));
        else if constexpr (Mode == blend_linear_light) {
            // 2s + d - 256 in signed lanes; the signed-to-unsigned pack clamps to 0..255.
            const R z = V::zero();
            const R l = V::sub16(V::add16(V::add16(V::unpacklo8(s, z), V::unpacklo8(s, z)), V::unpacklo8(d, z)), words(256));
            const R h = V::sub16(V::add16(V::add16(V::unpackhi8(s, z), V::unpackhi8(s, z)), V::unpackhi8(d, z)), words(256));
            return V::packus16(l, h);
        } else static_assert(Mode < 0, "mode works in 16-bit lanes");
    }
};

}  // namespace
}  // namespace nv
