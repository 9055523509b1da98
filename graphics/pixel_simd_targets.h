// The value a destination channel moves towards, for every blend mode, computed in vector
// registers by the SIMD row kernels. Each must equal the mode's 256 x 256 table entry for every
// (s, d) pair; the variant tests run all 65,536 pairs through every kernel.
//
// The modes that need more than byte arithmetic work in 16-bit lanes, one channel 0..255 per
// lane. Their divisions go through single precision: for a dividend below 65,536 and a divisor
// of 1..510, a quotient below 256 that is not a whole number lies at least 1/510 from the next
// one, far more than the rounding error of a correctly rounded division there (2^-16), so
// truncating gives the integer quotient; a true quotient of 256 or more never rounds below 256,
// which is where the results clamp. Include only from pixel_simd_kernels.h.
#pragma once

#include "graphics/blend_tables.h"

namespace nv {
namespace {

template <class V>
struct SimdTargets {
    using R = typename V::Reg;
    using F = typename V::Float;

    static R words(short v) { return V::set16(v); }
    static R select(R mask, R yes, R no) { return V::or_(V::and_(mask, yes), V::andnot(mask, no)); }

    // floor(x / 255) for 0 <= x <= 65025.
    static R div255(R x) { return V::srli16_8(V::add16(V::add16(x, words(1)), V::srli16_8(x))); }
    static R multiply(R s, R d) { return div255(V::mullo16(s, d)); }

    // min(floor(a / b), 255) for a 0..65535 and b 1..510.
    static R quotient(R a, R b) {
        const R z = V::zero();
        const R lo = V::trunc(V::fdiv(V::to_float(V::unpacklo16(a, z)), V::to_float(V::unpacklo16(b, z))));
        const R hi = V::trunc(V::fdiv(V::to_float(V::unpackhi16(a, z)), V::to_float(V::unpackhi16(b, z))));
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

    // ceil(sqrt(256 - d)) and ceil(sqrt(256 - d) * (768 - 8d)) of one half of the lanes, in
    // 32-bit lanes. The single-precision products stay within 0.005 of the double ones the table
    // is built with, and for d <= 32 (the only place the second is used) the exact values lie at
    // least 0.024 from a whole number or are whole numbers computed exactly.
    static void soft_light_roots(R d32, R& root_floor, R& scaled_ceil) {
        const F df = V::to_float(d32);
        const F root = V::fsqrt(V::fsub(V::fset(256.0f), df));
        root_floor = V::trunc(root);
        const F scaled = V::fmul(V::fsub(V::fset(768.0f), V::fmul(V::fset(8.0f), df)), root);
        const R whole = V::trunc(scaled);
        scaled_ceil = V::sub32(whole, V::fcmplt(V::to_float(whole), scaled));  // a true mask is -1
    }

    // The table's q1 = 16384 - ceil(sqrt(256 - d)) and q2 = 16384 - ceil(sqrt(256 - d) * (768 - 8d)),
    // then d + ((s - 128) * q >> 15 or 16), the 32-bit product taken from its two 16-bit halves.
    static R soft_light(R s, R d) {
        const R z = V::zero();
        R floor_lo, floor_hi, ceil_lo, ceil_hi;
        soft_light_roots(V::unpacklo16(d, z), floor_lo, ceil_lo);
        soft_light_roots(V::unpackhi16(d, z), floor_hi, ceil_hi);
        const R root_floor = V::packs32(floor_lo, floor_hi);
        const R root_ceil = V::sub16(root_floor, V::cmpgt16(V::sub16(words(256), d), V::mullo16(root_floor, root_floor)));
        const R bright = V::cmpgt16(s, words(127));
        const R dark = V::cmpgt16(words(33), d);
        const R q = V::sub16(words(16384), select(V::and_(bright, dark), V::packs32(ceil_lo, ceil_hi), root_ceil));
        const R u = V::sub16(s, words(128));
        const R high = V::mulhi16(u, q);
        const R shifted15 = V::or_(V::slli16_1(high), V::srli16_15(V::mullo16(u, q)));
        const R e = select(V::andnot(dark, bright), high, shifted15);
        return V::max16(V::min16(V::add16(d, e), words(255)), z);
    }

    // Modes computed in 16-bit lanes; the others work on the bytes directly.
    template <int Mode>
    static constexpr bool in_words = Mode == blend_multiply || Mode == blend_divide || Mode == blend_screen ||
                                     Mode == blend_exclusion || Mode == blend_overlay || Mode == blend_color_dodge ||
                                     Mode == blend_color_burn || Mode == blend_hard_light || Mode == blend_soft_light ||
                                     Mode == blend_vivid_light || Mode == blend_pin_light;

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
        else if constexpr (Mode == blend_soft_light) return soft_light(s, d);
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
