// The value a destination channel moves towards, for every blend mode, computed in vector
// registers by the SIMD row kernels. Each must equal the mode's 256 x 256 table entry for every
// (s, d) pair; the variant tests run all 65,536 pairs through every kernel.
//
// The modes that need more than byte arithmetic work in 16-bit lanes, one channel 0..255 per
// lane; their divisions go through single-precision reciprocals where the quotient truncates exactly,
// and soft light takes its one remaining factor, which depends on d alone, from small tables
// through byte shuffles (so it has no SSE2 form). Include only from pixel_simd_kernels.h.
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

    // floor(a / b) in 32-bit lanes for a 0..65535 and b 1..510. A quotient below 256 that is not
    // a whole number lies at least 1/510 from the next one. With AVX-512 it is computed without
    // a division (measured faster there, slower than the division with AVX2): the reciprocal
    // estimate (relative error below 2^-14), refined by one Newton step, is within 2^-21 of
    // 1 / b, and (a + 1/2) times it within 2^-12 of (a + 1/2) / b for quotients up to 256, which
    // lies at least 1/1020 from every whole number. Otherwise a correctly rounded division is
    // within 2^-16 there. Either way truncating gives floor(a / b), and a quotient of 256 or more
    // never falls below 256.
    static R quotient32(R a, R b) {
        if constexpr (V::reciprocal_estimate) {
            const F divisor = V::to_float(b);
            const F estimate = V::frcp(divisor);
            const F reciprocal = V::fmul(estimate, V::fsub(V::fset(2.0f), V::fmul(divisor, estimate)));
            return V::trunc(V::fmul(V::fadd(V::to_float(a), V::fset(0.5f)), reciprocal));
        } else {
            return V::trunc(V::fdiv(V::to_float(a), V::to_float(b)));
        }
    }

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

    // Vivid light without a division, where byte permutes are at hand: the target is
    // floor(x * 255 / 2k) clamped to 255, with k = s and x = max(d - (255 - 2s), 0) below 128,
    // k = 255 - s and x = d from 128 up (s = 255 takes x at least 1, so that it saturates). 255 / 2k
    // is taken as c / 65536 with c = ceil(255 * 65536 / 2k), 23 bits, looked up by k (0..127) in
    // three 128-entry byte tables; x * c / 65536 overshoots by less than 255 / 65536, while a
    // quotient that is not whole lies at least 1 / 2k >= 1 / 254 below the next whole number,
    // so its floor is exact: x * (c >> 16) + ((x * (c & 0xFFFF)) >> 16) in 16-bit lanes. For
    // k = 0, c = 255 * 65536: s = 0 has x = 0, and s = 255 gives 255x, at most 65025.
    static void vivid_light(R s, R d, R& tl, R& th) {
        struct Tables {
            alignas(64) std::uint8_t low[128];
            alignas(64) std::uint8_t middle[128];
            alignas(64) std::uint8_t high[128];
        };
        static constexpr Tables tables = [] {
            Tables t{};
            for (int k = 0; k < 128; ++k) {
                const long c = k == 0 ? 255L * 65536 : (255L * 65536 + 2 * k - 1) / (2 * k);
                t.low[k] = static_cast<std::uint8_t>(c & 0xFF);
                t.middle[k] = static_cast<std::uint8_t>((c >> 8) & 0xFF);
                t.high[k] = static_cast<std::uint8_t>(c >> 16);
            }
            return t;
        }();
        if constexpr (V::byte_permute) {
            const R z = V::zero(), ones = V::set8(-1);
            const R upper = V::sign_bytes(s);  // s from 128 up
            const R k = V::xor_(s, upper);
            const R below_d = V::andnot(upper, V::xor_(V::add8(k, k), ones));  // 255 - 2s below 128, else 0
            const R x = V::max_u8(V::subs_u8(d, below_d), V::subs_u8(s, V::set8(-2)));  // 1 where s = 255
            const R low = V::lookup128(tables.low, k), middle = V::lookup128(tables.middle, k);
            const R high = V::lookup128(tables.high, k);
            const auto half = [&](R x16, R fraction, R whole) {
                return V::min_u16(V::add16(V::mullo16(x16, whole), V::mulhi_u16(x16, fraction)), words(255));
            };
            tl = half(V::unpacklo8(x, z), V::unpacklo8(low, middle), V::unpacklo8(high, z));
            th = half(V::unpackhi8(x, z), V::unpackhi8(low, middle), V::unpackhi8(high, z));
        } else {
            static_assert(V::byte_permute, "needs byte permutes");
        }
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

    // The dark factor 16384 - ceil(sqrt(256 - d) * (768 - 8d)) (4096..8721) for the bytes of d
    // in 0..32 (other values give anything), in 16-bit lanes for the low and the high unpack:
    // its low and high bytes looked up by d, from one 64-entry permute each (VBMI) or by the low
    // four bits of d from one 16-entry table per block of 16 values of d.
    static void dark_factor_words(R d, R& lo, R& hi) {
        if constexpr (V::byte_shuffle) {
            struct Tables {
                alignas(64) std::uint8_t low[64];
                alignas(64) std::uint8_t high[64];
            };
            static constexpr Tables tables = [] {
                Tables t{};
                for (int v = 0; v <= 32; ++v) {
                    const int factor = 16384 - scaled_root_ceil(v);
                    t.low[v] = static_cast<std::uint8_t>(factor & 0xFF);
                    t.high[v] = static_cast<std::uint8_t>(factor >> 8);
                }
                return t;
            }();
            R low, high;
            if constexpr (V::byte_permute) {
                low = V::lookup64(tables.low, d);
                high = V::lookup64(tables.high, d);
            } else {
                const R index = V::and_(d, V::set8(15));
                const R past15 = V::cmpgt8(d, V::set8(15));
                const R past31 = V::cmpgt8(d, V::set8(31));
                const auto plane = [&](const std::uint8_t* t) {
                    const R b0 = V::shuffle8(V::table16(t), index);
                    const R b1 = V::shuffle8(V::table16(t + 16), index);
                    const R b2 = V::shuffle8(V::table16(t + 32), index);
                    return select(past31, b2, select(past15, b1, b0));
                };
                low = plane(tables.low);
                high = plane(tables.high);
            }
            lo = V::unpacklo8(low, high);
            hi = V::unpackhi8(low, high);
        } else {
            static_assert(V::byte_shuffle, "soft light needs byte shuffles");
        }
    }

    // Soft light in 16-bit lanes: d + e, clamped to 0..255. The mode's definition is
    // d + ((s - 128) * q >> 15) below s = 128 or for d up to 32, and >> 16 otherwise, with
    // q = 16384 - ceil(sqrt(256 - d)) except for the dark factor above (s >= 128, d <= 32).
    // ceil(sqrt(256 - d)) is 1..16, so with u = s - 128 its part of the product shifts the
    // result by less than 1/16: below 128, e = floor(u / 2) (u / 2 plus at most 1/16); from
    // 128 up, e = floor(u / 4 - at most 1/32), which is u / 4 less one where u is a positive
    // multiple of 4, i.e. floor((u - 1) / 4), and 0 at u = 0. Only the dark factor is looked up;
    // its product is below 2^21, so (2u * q) >> 16 gives it in one high multiplication.
    static R soft_light_words(R s, R d, R dark_factor) {
        const R dim_source = V::cmpgt16(words(128), s);
        const R dark = V::cmpgt16(words(33), d);
        const R u = V::sub16(s, words(128));
        const R dim = V::sub16(V::srli16_1(s), words(64));
        const R lit = V::srli16_2(V::subs_u16(s, words(129)));
        const R dark_lit = V::mulhi_u16(V::add16(u, u), dark_factor);
        const R e = select(dim_source, dim, select(dark, dark_lit, lit));
        return V::max16(V::min16(V::add16(d, e), words(255)), V::zero());
    }

    // Soft light of whole byte vectors, as 16-bit lanes of the low and the high unpack.
    static void soft_light(R s, R d, R& tl, R& th) {
        const R z = V::zero();
        R factor_lo, factor_hi;
        dark_factor_words(d, factor_lo, factor_hi);
        tl = soft_light_words(V::unpacklo8(s, z), V::unpacklo8(d, z), factor_lo);
        th = soft_light_words(V::unpackhi8(s, z), V::unpackhi8(d, z), factor_hi);
    }

    // Modes computed from whole byte vectors into the 16-bit lanes of the low and high unpacks.
    template <int Mode>
    static constexpr bool from_bytes = Mode == blend_soft_light || (Mode == blend_vivid_light && V::byte_permute);

    template <int Mode>
    static void unpacked_target(R s, R d, R& tl, R& th) {
        if constexpr (Mode == blend_soft_light) soft_light(s, d, tl, th);
        else if constexpr (Mode == blend_vivid_light) vivid_light(s, d, tl, th);
        else static_assert(Mode < 0, "mode works on 16-bit lanes or bytes");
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
