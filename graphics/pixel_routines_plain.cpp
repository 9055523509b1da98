// The plain row routines, each written straight from its formula. They define the results;
// the processor variants must give the same bytes.
#include <algorithm>
#include <cstring>
#include <utility>

#include "graphics/pixel_routines.h"
#include "graphics/pixel_routine_variants.h"

namespace nv {

namespace {

inline int clamp_weight(int v) { return std::clamp(v, 0, 256); }

// d moved towards t by weight w / 256, with an arithmetic shift (negative differences round
// toward minus infinity).
inline std::uint8_t move_towards(int d, int t, int w) {
    return static_cast<std::uint8_t>(d + (((t - d) * w) >> 8));
}

template <int Mode>
inline int target(const PixelTables& t, int s, int d) {
    return t.target(Mode, s, d);
}

// Opaque source, full opacity: every byte, alpha included, becomes the mode's target.
template <int Mode>
void opaque_full(std::uint8_t* dst, const std::uint8_t* src, int, std::size_t n) {
    if constexpr (Mode == blend_normal) {
        if (n != 0) std::memmove(dst, src, n);  // normal drawing of an opaque layer is a plain copy
        return;
    }
    const PixelTables& t = pixel_tables();
    for (std::size_t i = 0; i < n; ++i) dst[i] = static_cast<std::uint8_t>(target<Mode>(t, src[i], dst[i]));
}

template <int Mode>
void opaque_opacity(std::uint8_t* dst, const std::uint8_t* src, int opacity, std::size_t n) {
    const PixelTables& t = pixel_tables();
    const int a = clamp_weight(opacity);
    for (std::size_t i = 0; i < n; ++i) dst[i] = move_towards(dst[i], target<Mode>(t, src[i], dst[i]), a);
}

// Alpha source: the colour bytes move by the source alpha (plus one, so alpha 0 still moves
// by 1/256); the destination alpha stays.
template <int Mode>
void alpha_full(std::uint8_t* dst, const std::uint8_t* src, int, std::size_t n) {
    const PixelTables& t = pixel_tables();
    for (std::size_t p = 0; p + 4 <= n; p += 4) {
        const int w = src[p + 3] + 1;
        for (int c = 0; c < 3; ++c) dst[p + c] = move_towards(dst[p + c], target<Mode>(t, src[p + c], dst[p + c]), w);
    }
}

template <int Mode>
void alpha_opacity(std::uint8_t* dst, const std::uint8_t* src, int opacity, std::size_t n) {
    const PixelTables& t = pixel_tables();
    const int a = clamp_weight(opacity);
    for (std::size_t p = 0; p + 4 <= n; p += 4) {
        const int f = (a * src[p + 3] + a) >> 8;
        for (int c = 0; c < 3; ++c) dst[p + c] = move_towards(dst[p + c], target<Mode>(t, src[p + c], dst[p + c]), f);
    }
}

template <int Mode>
void opaque_masked(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* mask,
                   const std::int32_t* ramp, int, int, std::size_t n) {
    const PixelTables& t = pixel_tables();
    for (std::size_t p = 0; p + 4 <= n; p += 4) {
        const int w = ramp[mask[p]];
        if (w <= 1) continue;
        for (int c = 0; c < 3; ++c) dst[p + c] = move_towards(dst[p + c], target<Mode>(t, src[p + c], dst[p + c]), w);
    }
}

// Alpha source through the mask: the weight is ramp x alpha, out of 65536. Mode 0 uses the
// alpha itself, the other modes alpha + 1.
template <int Mode>
void alpha_masked(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* mask,
                  const std::int32_t* ramp, int, int, std::size_t n) {
    const PixelTables& t = pixel_tables();
    for (std::size_t p = 0; p + 4 <= n; p += 4) {
        const std::int64_t w = ramp[mask[p]];
        if (w <= 1) continue;
        const std::int64_t w2 = w * (Mode == blend_normal ? src[p + 3] : src[p + 3] + 1);
        for (int c = 0; c < 3; ++c) {
            const int d = dst[p + c];
            const std::int64_t diff = target<Mode>(t, src[p + c], d) - d;
            dst[p + c] = static_cast<std::uint8_t>(d + ((diff * w2) >> 16));
        }
    }
}

// Slot 8: mode 0 through the mask at full opacity, weights derived from progress and softness.
void normal_masked(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* mask,
                   const std::int32_t*, int progress, int softness, std::size_t n) {
    const int pr = clamp_weight(progress);
    const int so = clamp_weight(softness);
    for (std::size_t p = 0; p + 4 <= n; p += 4) {
        const int w = mask_weight(mask[p], pr, so);
        if (w <= 1) continue;
        for (int c = 0; c < 3; ++c) dst[p + c] = move_towards(dst[p + c], src[p + c], w);
    }
}

void cross_fade(std::uint8_t* out, const std::uint8_t* first, const std::uint8_t* second, int weight,
                std::size_t n) {
    const int w = clamp_weight(weight);
    for (std::size_t i = 0; i < n; ++i) out[i] = move_towards(first[i], second[i], w);
}

// Integer average of the four pixels, rounding down like the other box filters.
void box_average(std::uint8_t* out, const std::uint8_t* row0, const std::uint8_t* row1, std::size_t n) {
    for (std::size_t p = 0; p + 4 <= n; p += 4) {
        for (int c = 0; c < 4; ++c) {
            const std::size_t i = 2 * p + c;
            out[p + c] = static_cast<std::uint8_t>((row0[i] + row0[i + 4] + row1[i] + row1[i + 4]) >> 2);
        }
    }
}

// Empty rows may come with null pointers, which the C library routines must not see.
void fill_zero(std::uint8_t* dst, std::size_t n) {
    if (n != 0) std::memset(dst, 0, n);
}
void fill_bytes(std::uint8_t* dst, std::size_t n, std::uint8_t value) {
    if (n != 0) std::memset(dst, value, n);
}
void fill_pixels(std::uint8_t* dst, std::size_t n, std::uint32_t value) {
    for (std::size_t p = 0; p + 4 <= n; p += 4) std::memcpy(dst + p, &value, 4);
}
void copy(std::uint8_t* dst, const std::uint8_t* src, std::size_t n) {
    if (n != 0) std::memmove(dst, src, n);
}

// Draw with alpha onto alpha: the coverages unite, and the colour moves towards the source by
// the source's share of the united coverage.
void draw_alpha(std::uint8_t* dst, const std::uint8_t* src, int, int, std::size_t n) {
    const PixelTables& t = pixel_tables();
    for (std::size_t p = 0; p + 4 <= n; p += 4) {
        const int ad = dst[p + 3], as = src[p + 3];
        const int a = ad + as - t.product_of(ad, as);
        dst[p + 3] = static_cast<std::uint8_t>(a);
        const int k = t.quotient[a][as];
        for (int c = 0; c < 3; ++c) dst[p + c] = move_towards(dst[p + c], src[p + c], k);
    }
}

// The opacity forms can overshoot the source colour when the united coverage is small (the
// quotient grows beyond 256), so their colour results are clamped to a byte.
inline std::uint8_t clamp_byte(std::int64_t v) { return static_cast<std::uint8_t>(std::clamp<std::int64_t>(v, 0, 255)); }

void draw_alpha_opacity(std::uint8_t* dst, const std::uint8_t* src, int, int b_in, std::size_t n) {
    const PixelTables& t = pixel_tables();
    const int b = clamp_weight(b_in);
    for (std::size_t p = 0; p + 4 <= n; p += 4) {
        const int ad = dst[p + 3], as = src[p + 3];
        const int a = (ad + (((as - t.product_of(ad, as)) * b) >> 8)) & 0xFF;
        dst[p + 3] = static_cast<std::uint8_t>(a);
        const std::int64_t k = static_cast<std::int64_t>(t.quotient[a][as]) * b;
        for (int c = 0; c < 3; ++c) {
            const int d = dst[p + c];
            dst[p + c] = clamp_byte(d + (((src[p + c] - d) * k) >> 16));
        }
    }
}

void merge_alpha(std::uint8_t* dst, const std::uint8_t* src, int a_in, int, std::size_t n) {
    const PixelTables& t = pixel_tables();
    const int a_dst = clamp_weight(a_in);
    for (std::size_t p = 0; p + 4 <= n; p += 4) {
        const int ad = (dst[p + 3] * a_dst) >> 8;
        const int as = src[p + 3];
        const int a = ad + as - t.product_of(ad, as);
        dst[p + 3] = static_cast<std::uint8_t>(a);
        const int k = t.quotient[a][as];
        for (int c = 0; c < 3; ++c) dst[p + c] = move_towards(dst[p + c], src[p + c], k);
    }
}

void merge_alpha_opacity(std::uint8_t* dst, const std::uint8_t* src, int a_in, int b_in, std::size_t n) {
    const int a_dst = clamp_weight(a_in);
    const int b = clamp_weight(b_in);
    for (std::size_t p = 0; p + 4 <= n; p += 4) {
        const int ad = (dst[p + 3] * a_dst) >> 8;
        const int as = src[p + 3];
        const int a = (ad + (((as - (((as + 1) * ad) >> 8)) * b) >> 8)) & 0xFF;
        dst[p + 3] = static_cast<std::uint8_t>(a);
        for (int c = 0; c < 3; ++c) {
            const int d = dst[p + c];
            const int scaled = ((src[p + c] - d) * b) >> 8;
            dst[p + c] = clamp_byte(d + (scaled * as) / (a + 1));  // C++ division truncates
        }
    }
}

template <int... Modes>
void fill_mode_tables(BlendRoutineTables& b, std::integer_sequence<int, Modes...>) {
    ((b.opaque[Modes][0] = opaque_opacity<Modes>, b.opaque[Modes][1] = opaque_full<Modes>,
      b.alpha[Modes][0] = alpha_opacity<Modes>, b.alpha[Modes][1] = alpha_full<Modes>,
      b.opaque_masked[Modes][0] = opaque_masked<Modes>, b.opaque_masked[Modes][1] = opaque_masked<Modes>,
      b.alpha_masked[Modes][0] = alpha_masked<Modes>), ...);
}

PixelRoutineSet build_plain_set() {
    PixelRoutineSet set;
    fill_mode_tables(set.blend, std::make_integer_sequence<int, blend_mode_count>());
    PixelRoutines& r = set.slots;
    r.fill_zero = fill_zero;
    r.fill_bytes = fill_bytes;
    r.fill_pixels = fill_pixels;
    r.copy = copy;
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
    r.box_average = box_average;
    r.draw_alpha = draw_alpha;
    r.draw_alpha_opacity = draw_alpha_opacity;
    r.merge_alpha = merge_alpha;
    r.merge_alpha_opacity = merge_alpha_opacity;
    route_blend_tables_through_slots(set);
    return set;
}

}  // namespace

// The blend tables reach the marked slots directly: the slots are chosen once, before the
// tables are used, and never change afterwards, so a forwarding call would add nothing.
void route_blend_tables_through_slots(PixelRoutineSet& set) {
    const PixelRoutines& r = set.slots;
    BlendRoutineTables& b = set.blend;
    b.opaque[blend_normal][0] = r.normal_opacity;
    b.alpha[blend_normal][1] = r.normal_alpha;
    b.alpha[blend_normal][0] = r.normal_alpha_opacity;
    b.opaque_masked[blend_normal][1] = r.normal_masked;
    b.opaque[blend_add][1] = r.add;
    b.opaque[blend_add][0] = r.add_opacity;
    b.opaque[blend_subtract][1] = r.subtract;
    b.opaque[blend_multiply][1] = r.multiply;
    b.opaque[blend_screen][1] = r.screen;
    b.opaque[blend_screen][0] = r.screen_opacity;
    b.opaque[blend_lighten][1] = r.lighten;
    b.opaque[blend_darken][1] = r.darken;
    b.opaque[blend_linear_burn][1] = r.linear_burn;
    b.opaque[blend_linear_light][1] = r.linear_light;
}

const PixelRoutineSet& plain_pixel_routines() {
    static const PixelRoutineSet set = build_plain_set();
    return set;
}

}  // namespace nv
