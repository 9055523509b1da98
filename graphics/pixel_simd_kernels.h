// The SIMD row kernels, written once over a vector-operations class and compiled by each
// processor variant file with its own instruction set. Include only from a variant file; the
// kernels live in an unnamed namespace so that each variant keeps its own copy.
//
// A channel moves by d + ((t - d) * w >> 8); with an arithmetic shift that equals
// (d * (256 - w) + t * w) >> 8, whose terms and sum stay within 0..65280, so it is computed
// exactly in unsigned 16-bit lanes. Row tails shorter than one vector go to the plain routine.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "graphics/pixel_routines.h"
#include "graphics/pixel_simd_targets.h"

namespace nv {
namespace {

template <class V>
struct Simd {
    using R = typename V::Reg;
    static constexpr std::size_t step = V::bytes;

    static R lo(R x) { return V::unpacklo8(x, V::zero()); }
    static R hi(R x) { return V::unpackhi8(x, V::zero()); }
    static R mix16(R d, R t, R w) {
        return V::srli16_8(V::add16(V::mullo16(d, V::sub16(V::set16(256), w)), V::mullo16(t, w)));
    }
    static R mix(R d, R t, R wl, R wh) {
        return V::packus16(mix16(lo(d), lo(t), wl), mix16(hi(d), hi(t), wh));
    }
    // The alpha byte of each pixel in all four 16-bit lanes of its pixel, for the low and the high
    // unpack: one byte shuffle each where there are byte shuffles.
    static void alpha_words(R s, R& lo_words, R& hi_words) {
        if constexpr (V::byte_shuffle) {
            static constexpr struct Picks {
                alignas(16) std::uint8_t low[16];
                alignas(16) std::uint8_t high[16];
                constexpr Picks() : low(), high() {
                    for (int b = 0; b < 16; ++b) {  // byte b of the unpack is byte b / 2 of its half, pixel b / 8
                        const bool top = b % 2 == 1;  // the high byte of the word stays zero
                        low[b] = static_cast<std::uint8_t>(top ? 0x80 : 4 * (b / 8) + 3);
                        high[b] = static_cast<std::uint8_t>(top ? 0x80 : 8 + 4 * (b / 8) + 3);
                    }
                }
            } picks;
            lo_words = V::shuffle8(s, V::table16(picks.low));
            hi_words = V::shuffle8(s, V::table16(picks.high));
        } else {
            lo_words = V::broadcast_lane3(lo(s));
            hi_words = V::broadcast_lane3(hi(s));
        }
    }

    static R keep_alpha(R out, R d) {
        const R colour = V::set32(0x00FFFFFF);
        return V::select(colour, out, d);
    }

    using Targets = SimdTargets<V>;

    // Asks for the rows' bytes a little ahead of the loop: the sources of a frame come from
    // memory, and the processor's own prefetching was measured to fall well behind these loops.
    static void prefetch(const std::uint8_t* p) { __builtin_prefetch(p + 1024); }

    template <int Mode>
    static R target(R s, R d) {
        if constexpr (Targets::template from_bytes<Mode>) {
            R tl, th;
            Targets::template unpacked_target<Mode>(s, d, tl, th);
            return V::packus16(tl, th);
        } else if constexpr (Targets::template in_words<Mode>)
            return V::packus16(Targets::template word_target<Mode>(lo(s), lo(d)),
                               Targets::template word_target<Mode>(hi(s), hi(d)));
        else return Targets::template byte_target<Mode>(s, d);
    }

    // The target in 16-bit lanes, for the low and the high unpack.
    template <int Mode>
    static void target_words(R s, R d, R& tl, R& th) {
        if constexpr (Targets::template from_bytes<Mode>) {
            Targets::template unpacked_target<Mode>(s, d, tl, th);
        } else if constexpr (Targets::template in_words<Mode>) {
            tl = Targets::template word_target<Mode>(lo(s), lo(d));
            th = Targets::template word_target<Mode>(hi(s), hi(d));
        } else {
            const R t = Targets::template byte_target<Mode>(s, d);
            tl = lo(t);
            th = hi(t);
        }
    }

    // d moved towards the target by the weights of the low and high unpacks (0..256 each).
    template <int Mode>
    static R move(R s, R d, R wl, R wh) {
        R tl, th;
        target_words<Mode>(s, d, tl, th);
        return V::packus16(mix16(lo(d), tl, wl), mix16(hi(d), th, wh));
    }

    template <int Mode>
    static void opaque_full(std::uint8_t* dst, const std::uint8_t* src, int opacity, std::size_t n) {
        std::size_t i = 0;
        for (; i + step <= n; i += step) {
            prefetch(src + i);
            prefetch(dst + i);
            V::store(dst + i, target<Mode>(V::load(src + i), V::load(dst + i)));
        }
        if (i < n) plain_pixel_routines().blend.opaque[Mode][1](dst + i, src + i, opacity, n - i);
    }

    template <int Mode>
    static void opaque_opacity(std::uint8_t* dst, const std::uint8_t* src, int opacity, std::size_t n) {
        const R w = V::set16(static_cast<short>(std::clamp(opacity, 0, 256)));
        std::size_t i = 0;
        for (; i + step <= n; i += step) {
            prefetch(src + i);
            prefetch(dst + i);
            const R d = V::load(dst + i);
            V::store(dst + i, move<Mode>(V::load(src + i), d, w, w));
        }
        if (i < n) plain_pixel_routines().blend.opaque[Mode][0](dst + i, src + i, opacity, n - i);
    }

    template <int Mode>
    static void alpha_full(std::uint8_t* dst, const std::uint8_t* src, int opacity, std::size_t n) {
        const R one = V::set16(1);
        std::size_t i = 0;
        for (; i + step <= n; i += step) {
            prefetch(src + i);
            prefetch(dst + i);
            const R s = V::load(src + i), d = V::load(dst + i);
            R al, ah;
            alpha_words(s, al, ah);
            const R wl = V::add16(al, one);
            const R wh = V::add16(ah, one);
            V::store(dst + i, keep_alpha(move<Mode>(s, d, wl, wh), d));
        }
        if (i < n) plain_pixel_routines().blend.alpha[Mode][1](dst + i, src + i, opacity, n - i);
    }

    template <int Mode>
    static void alpha_opacity(std::uint8_t* dst, const std::uint8_t* src, int opacity, std::size_t n) {
        // At 256 the weight is alpha + 1 itself; its product with 256 would not fit 16 bits.
        if (opacity >= 256) return alpha_full<Mode>(dst, src, opacity, n);
        const R one = V::set16(1);
        const R a = V::set16(static_cast<short>(std::max(opacity, 0)));
        std::size_t i = 0;
        for (; i + step <= n; i += step) {
            prefetch(src + i);
            prefetch(dst + i);
            const R s = V::load(src + i), d = V::load(dst + i);
            R al, ah;
            alpha_words(s, al, ah);
            const R wl = V::srli16_8(V::mullo16(V::add16(al, one), a));
            const R wh = V::srli16_8(V::mullo16(V::add16(ah, one), a));
            V::store(dst + i, keep_alpha(move<Mode>(s, d, wl, wh), d));
        }
        if (i < n) plain_pixel_routines().blend.alpha[Mode][0](dst + i, src + i, opacity, n - i);
    }

    // min(((m * softness) >> 1) + base, 255) + 1, or 0 where the sum is not positive.
    static R soft_weight(R m16, R soft, R base) {
        const R e = V::adds16(V::srli16_1(V::mullo16(m16, soft)), base);
        return V::and_(V::add16(V::min16(e, V::set16(255)), V::set16(1)), V::cmpgt16(e, V::zero()));
    }

    // Mode 0 through the mask at full opacity. A weight of 0 stands for "skip": it leaves the
    // destination exactly as it was.
    static void normal_masked(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* mask,
                              const std::int32_t* ramp, int progress, int softness, std::size_t n) {
        const int p = std::clamp(progress, 0, 256);
        const int s_ = std::clamp(softness, 0, 256);
        const R low_byte = V::set32(0xFF);
        std::size_t i = 0;
        if (s_ == 256) {
            const R edge = V::set16(static_cast<short>(255 - p));
            const R full = V::set16(256);
            for (; i + step <= n; i += step) {
                prefetch(src + i);
                prefetch(dst + i);
                prefetch(mask + i);
                const R m = V::and_(V::load(mask + i), low_byte);
                const R wl = V::and_(V::cmpgt16(V::broadcast_lane0(lo(m)), edge), full);
                const R wh = V::and_(V::cmpgt16(V::broadcast_lane0(hi(m)), edge), full);
                const R d = V::load(dst + i);
                V::store(dst + i, keep_alpha(mix(d, V::load(src + i), wl, wh), d));
            }
        } else {
            // The constant part lies within -32640..256 and the whole sum within 16-bit range.
            const R base = V::set16(static_cast<short>((s_ >> 1) * p - 128 * s_ + p));
            const R soft = V::set16(static_cast<short>(s_));
            for (; i + step <= n; i += step) {
                prefetch(src + i);
                prefetch(dst + i);
                prefetch(mask + i);
                const R m = V::and_(V::load(mask + i), low_byte);
                const R wl = soft_weight(V::broadcast_lane0(lo(m)), soft, base);
                const R wh = soft_weight(V::broadcast_lane0(hi(m)), soft, base);
                const R d = V::load(dst + i);
                V::store(dst + i, keep_alpha(mix(d, V::load(src + i), wl, wh), d));
            }
        }
        if (i < n) plain_pixel_routines().slots.normal_masked(dst + i, src + i, mask + i, ramp, progress, softness, n - i);
    }

    // Mode 0 of the alpha-source masked family: d + ((s - d) * w * alpha >> 16); w * alpha fits
    // 16 unsigned bits, and the signed product's floor is taken from the high and low halves of
    // |s - d| * w2.
    static void alpha_masked_normal(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* mask,
                                    const std::int32_t* ramp, int progress, int softness, std::size_t n) {
        const MaskedBlendRow plain = plain_pixel_routines().blend.alpha_masked[blend_normal][0];
        const R one = V::set16(1), zero = V::zero();
        std::size_t i = 0;
        if (!ramp_fits(ramp)) return plain(dst, src, mask, ramp, progress, softness, n);
        for (; i + step <= n; i += step) {
            prefetch(src + i);
            prefetch(dst + i);
            prefetch(mask + i);
            R wl, wh;
            if (!ramp_weights(mask + i, ramp, wl, wh)) continue;
            const R d = V::load(dst + i), s = V::load(src + i);
            R al, ah;
            alpha_words(s, al, ah);
            const R w2l = V::mullo16(wl, al);
            const R w2h = V::mullo16(wh, ah);
            const R out = V::packus16(scaled_move(lo(d), lo(s), w2l, one, zero), scaled_move(hi(d), hi(s), w2h, one, zero));
            V::store(dst + i, keep_alpha(out, d));
        }
        if (i < n) plain(dst + i, src + i, mask + i, ramp, progress, softness, n - i);
    }

    // The ramp weight of each pixel of one vector (the ramp read at the mask's blue bytes) in its
    // 32 bits; a pixel the mask leaves alone gets 0. False when no pixel moves. The weights must
    // be at most 256 (see ramp_fits).
    static bool ramp_kept(const std::uint8_t* mask, const std::int32_t* ramp, R& kept) {
        const R w = V::gather32(ramp, V::and_(V::load(mask), V::set32(0xFF)));
        kept = V::and_(w, V::cmpgt32(w, V::set32(1)));
        return V::any(V::cmpgt32(kept, V::zero()));
    }

    // A value per pixel (in its 32 bits, below 65536) spread over the 16-bit lanes of the low and
    // high unpacks: 128-bit part k holds pixels 4k, 4k + 1 in its low unpack and 4k + 2, 4k + 3
    // in its high one.
    static void spread_pixels(R x, R& lo_words, R& hi_words) {
        const R pair = V::or_(x, V::slli32_16(x));  // the value in both halves of its pixel's 32 bits
        lo_words = V::unpacklo32(pair, pair);
        hi_words = V::unpackhi32(pair, pair);
    }

    // The ramp weights of one vector's pixels in 16-bit lanes; false when no pixel moves.
    static bool ramp_weights(const std::uint8_t* mask, const std::int32_t* ramp, R& wl, R& wh) {
        R kept;
        if (!ramp_kept(mask, ramp, kept)) return false;
        spread_pixels(kept, wl, wh);
        return true;
    }

    // Whether every ramp weight is at most 256: an opacity beyond full cannot be scaled in 16-bit
    // lanes, and such a row goes to the plain routine as a whole. Checked once a row, it keeps
    // the vector loops free of calls, which would make them reload every constant.
    static bool ramp_fits(const std::int32_t* ramp) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(ramp);
        R over = V::zero();
        for (std::size_t i = 0; i < 256 * sizeof(std::int32_t); i += step)
            over = V::or_(over, V::cmpgt32(V::load(bytes + i), V::set32(256)));
        return !V::any(over);
    }

    // Opaque source through the mask, any mode and opacity (the ramp holds the opacity).
    template <int Mode>
    static void opaque_masked(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* mask,
                              const std::int32_t* ramp, int progress, int softness, std::size_t n) {
        const MaskedBlendRow plain = plain_pixel_routines().blend.opaque_masked[Mode][0];
        std::size_t i = 0;
        if (!ramp_fits(ramp)) return plain(dst, src, mask, ramp, progress, softness, n);
        for (; i + step <= n; i += step) {
            prefetch(src + i);
            prefetch(dst + i);
            prefetch(mask + i);
            R wl, wh;
            if (!ramp_weights(mask + i, ramp, wl, wh)) continue;  // the mask leaves the whole vector as it is
            const R d = V::load(dst + i);
            V::store(dst + i, keep_alpha(move<Mode>(V::load(src + i), d, wl, wh), d));
        }
        if (i < n) plain(dst + i, src + i, mask + i, ramp, progress, softness, n - i);
    }

    // Alpha source through the mask for the modes other than 0: the weight is ramp x (alpha + 1)
    // out of 65536, computed per pixel in 32 bits. The one weight beyond 16 bits, 256 * 256,
    // moves all the way to the target.
    template <int Mode>
    static void alpha_masked(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* mask,
                             const std::int32_t* ramp, int progress, int softness, std::size_t n) {
        const MaskedBlendRow plain = plain_pixel_routines().blend.alpha_masked[Mode][0];
        const R zero = V::zero();
        std::size_t i = 0;
        if (!ramp_fits(ramp)) return plain(dst, src, mask, ramp, progress, softness, n);
        for (; i + step <= n; i += step) {
            prefetch(src + i);
            prefetch(dst + i);
            prefetch(mask + i);
            R kept;
            if (!ramp_kept(mask + i, ramp, kept)) continue;
            const R d = V::load(dst + i), s = V::load(src + i);
            const R weight = V::madd16(kept, V::add32(V::srli32_24(s), V::set32(1)));  // both factors below 2^15
            const R whole = V::cmpeq32(weight, V::set32(65536));
            R wl, wh;
            spread_pixels(weight, wl, wh);  // where whole, the 16-bit lanes do not matter
            R tl, th;
            target_words<Mode>(s, d, tl, th);
            const R out_lo = V::select(V::unpacklo32(whole, whole), tl, weighted_sum(lo(d), tl, wl));
            const R out_hi = V::select(V::unpackhi32(whole, whole), th, weighted_sum(hi(d), th, wh));
            // The colour bytes of the pixels that move; the others, and every alpha byte, stay.
            const R moving = V::and_(V::cmpgt32(kept, zero), V::set32(0x00FFFFFF));
            V::store(dst + i, V::select(moving, V::packus16(out_lo, out_hi), d));
        }
        if (i < n) plain(dst + i, src + i, mask + i, ramp, progress, softness, n - i);
    }

    // d + floor((t - d) * w / 65536) for w 1..65535 in 16-bit lanes, as
    // floor((d * (65536 - w) + t * w) / 65536): the high halves of the two products plus the
    // carry out of their low halves.
    static R weighted_sum(R d, R t, R w) {
        const R rest = V::sub16(V::zero(), w);  // 65536 - w
        const R high = V::add16(V::mulhi_u16(d, rest), V::mulhi_u16(t, w));
        return V::sub16(high, V::carry16(V::mullo16(d, rest), V::mullo16(t, w)));
    }

    // d + floor((s - d) * w2 / 65536) in 16-bit lanes.
    static R scaled_move(R d, R s, R w2, R one, R zero) {
        const R diff = V::sub16(V::max16(s, d), V::min16(s, d));
        const R high = V::mulhi_u16(diff, w2);
        const R rest = V::andnot(V::cmpeq16(V::mullo16(diff, w2), zero), one);
        const R down = V::cmpgt16(d, s);
        const R up_result = V::add16(d, high);
        const R down_result = V::sub16(V::sub16(d, high), rest);
        return V::select(down, down_result, up_result);
    }

    static void cross_fade(std::uint8_t* out, const std::uint8_t* first, const std::uint8_t* second,
                           int weight, std::size_t n) {
        const R w = V::set16(static_cast<short>(std::clamp(weight, 0, 256)));
        std::size_t i = 0;
        for (; i + step <= n; i += step) {
            prefetch(first + i);
            prefetch(second + i);
            V::store(out + i, mix(V::load(first + i), V::load(second + i), w, w));
        }
        if (i < n) plain_pixel_routines().slots.cross_fade(out + i, first + i, second + i, weight, n - i);
    }

    template <int Mode>
    static void install_mode(BlendRoutineTables& b) {
        b.opaque[Mode][0] = opaque_opacity<Mode>;
        b.opaque[Mode][1] = opaque_full<Mode>;
        b.alpha[Mode][0] = alpha_opacity<Mode>;
        b.alpha[Mode][1] = alpha_full<Mode>;
        b.opaque_masked[Mode][0] = opaque_masked<Mode>;
        b.opaque_masked[Mode][1] = opaque_masked<Mode>;  // mode 0 takes slot 8 here afterwards
        if constexpr (Mode != blend_normal) b.alpha_masked[Mode][0] = alpha_masked<Mode>;
    }

    // Soft light needs byte shuffles; without them its plain routines stay.
    template <int Mode>
    static void install_vector_mode(BlendRoutineTables& b) {
        if constexpr (Mode != blend_soft_light || V::byte_shuffle) install_mode<Mode>(b);
    }

    template <int... Modes>
    static void install_modes(BlendRoutineTables& b, std::integer_sequence<int, Modes...>) {
        (install_vector_mode<Modes>(b), ...);
    }

    static void install(PixelRoutineSet& set) {
        install_modes(set.blend, std::make_integer_sequence<int, blend_mode_count>());
        set.blend.alpha_masked[blend_normal][0] = alpha_masked_normal;
        PixelRoutines& r = set.slots;
        r.normal_opacity = opaque_opacity<blend_normal>;
        r.normal_alpha = alpha_full<blend_normal>;
        r.normal_alpha_opacity = alpha_opacity<blend_normal>;
        r.normal_masked = normal_masked;
        r.cross_fade = cross_fade;
        r.add = opaque_full<blend_add>;
        r.add_opacity = opaque_opacity<blend_add>;
        r.subtract = opaque_full<blend_subtract>;
        r.multiply = opaque_full<blend_multiply>;
        r.screen = opaque_full<blend_screen>;
        r.screen_opacity = opaque_opacity<blend_screen>;
        r.lighten = opaque_full<blend_lighten>;
        r.darken = opaque_full<blend_darken>;
        r.linear_burn = opaque_full<blend_linear_burn>;
        r.linear_light = opaque_full<blend_linear_light>;
    }
};

}  // namespace
}  // namespace nv
