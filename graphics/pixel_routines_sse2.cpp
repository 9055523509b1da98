// The SSE2 variant of the row kernels (the x86-64 baseline, so no target attribute is needed).
#include <emmintrin.h>

#include "graphics/pixel_routine_variants.h"
#include "graphics/pixel_simd_kernels.h"

namespace nv {
namespace {

struct Sse2 {
    using Reg = __m128i;
    using Float = __m128;
    static constexpr std::size_t bytes = 16;
    static Reg load(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void store(std::uint8_t* p, Reg v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static Reg zero() { return _mm_setzero_si128(); }
    static Reg set16(short v) { return _mm_set1_epi16(v); }
    static Reg set32(int v) { return _mm_set1_epi32(v); }
    static Reg unpacklo8(Reg a, Reg b) { return _mm_unpacklo_epi8(a, b); }
    static Reg unpackhi8(Reg a, Reg b) { return _mm_unpackhi_epi8(a, b); }
    static Reg packus16(Reg a, Reg b) { return _mm_packus_epi16(a, b); }
    static Reg add16(Reg a, Reg b) { return _mm_add_epi16(a, b); }
    static Reg adds16(Reg a, Reg b) { return _mm_adds_epi16(a, b); }
    static Reg sub16(Reg a, Reg b) { return _mm_sub_epi16(a, b); }
    static Reg mullo16(Reg a, Reg b) { return _mm_mullo_epi16(a, b); }
    static Reg srli16_8(Reg a) { return _mm_srli_epi16(a, 8); }
    static Reg srli16_1(Reg a) { return _mm_srli_epi16(a, 1); }
    static Reg srli16_2(Reg a) { return _mm_srli_epi16(a, 2); }
    static Reg subs_u16(Reg a, Reg b) { return _mm_subs_epu16(a, b); }
    static Reg min16(Reg a, Reg b) { return _mm_min_epi16(a, b); }
    static Reg cmpgt16(Reg a, Reg b) { return _mm_cmpgt_epi16(a, b); }
    static Reg cmpeq16(Reg a, Reg b) { return _mm_cmpeq_epi16(a, b); }
    static Reg max16(Reg a, Reg b) { return _mm_max_epi16(a, b); }
    static Reg mulhi16(Reg a, Reg b) { return _mm_mulhi_epi16(a, b); }
    static Reg slli16_1(Reg a) { return _mm_slli_epi16(a, 1); }
    static Reg slli16_8(Reg a) { return _mm_slli_epi16(a, 8); }
    static Reg srli16_15(Reg a) { return _mm_srli_epi16(a, 15); }
    static Reg unpacklo16(Reg a, Reg b) { return _mm_unpacklo_epi16(a, b); }
    static Reg unpackhi16(Reg a, Reg b) { return _mm_unpackhi_epi16(a, b); }
    static Reg packs32(Reg a, Reg b) { return _mm_packs_epi32(a, b); }
    static Float to_float(Reg a) { return _mm_cvtepi32_ps(a); }
    static Reg trunc(Float a) { return _mm_cvttps_epi32(a); }
    static constexpr bool reciprocal_estimate = false;
    static Float fdiv(Float a, Float b) { return _mm_div_ps(a, b); }
    // Bits of `yes` where `mask` has ones, of `no` elsewhere.
    static Reg select(Reg mask, Reg yes, Reg no) { return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no)); }
    static Reg slli32_16(Reg a) { return _mm_slli_epi32(a, 16); }
    static Reg srli32_24(Reg a) { return _mm_srli_epi32(a, 24); }
    static Reg add32(Reg a, Reg b) { return _mm_add_epi32(a, b); }
    static Reg cmpeq32(Reg a, Reg b) { return _mm_cmpeq_epi32(a, b); }
    // Products of the signed 16-bit halves, the two of each 32-bit lane added.
    static Reg madd16(Reg a, Reg b) { return _mm_madd_epi16(a, b); }
    // All ones where a + b carries out of 16 bits, i.e. a > ~b unsigned: compared signed with
    // the top bits flipped.
    static Reg carry16(Reg a, Reg b) {
        return _mm_cmpgt_epi16(_mm_xor_si128(a, _mm_set1_epi16(-32768)), _mm_xor_si128(b, _mm_set1_epi16(0x7FFF)));
    }
    static Reg unpacklo32(Reg a, Reg b) { return _mm_unpacklo_epi32(a, b); }
    static Reg unpackhi32(Reg a, Reg b) { return _mm_unpackhi_epi32(a, b); }
    static Reg cmpgt32(Reg a, Reg b) { return _mm_cmpgt_epi32(a, b); }
    static bool any(Reg mask) { return _mm_movemask_epi8(mask) != 0; }
    // base[index] for each 32-bit lane; SSE2 has no gather.
    static Reg gather32(const std::int32_t* base, Reg index) {
        alignas(16) std::int32_t at[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(at), index);
        return _mm_set_epi32(base[at[3]], base[at[2]], base[at[1]], base[at[0]]);
    }
    // Byte shuffles need SSSE3, so soft light keeps its plain routines here.
    static constexpr bool byte_permute = false;
    static constexpr bool byte_shuffle = false;
    static Reg mulhi_u16(Reg a, Reg b) { return _mm_mulhi_epu16(a, b); }
    static Reg adds_u8(Reg a, Reg b) { return _mm_adds_epu8(a, b); }
    static Reg subs_u8(Reg a, Reg b) { return _mm_subs_epu8(a, b); }
    static Reg min_u8(Reg a, Reg b) { return _mm_min_epu8(a, b); }
    static Reg max_u8(Reg a, Reg b) { return _mm_max_epu8(a, b); }
    static Reg and_(Reg a, Reg b) { return _mm_and_si128(a, b); }
    static Reg or_(Reg a, Reg b) { return _mm_or_si128(a, b); }
    static Reg xor_(Reg a, Reg b) { return _mm_xor_si128(a, b); }
    static Reg andnot(Reg a, Reg b) { return _mm_andnot_si128(a, b); }  // ~a & b
    // Copies 16-bit lane 3 (or 0) of each pixel to all four lanes of that pixel.
    static Reg broadcast_lane3(Reg a) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(a, 0xFF), 0xFF); }
    static Reg broadcast_lane0(Reg a) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(a, 0x00), 0x00); }
};

}  // namespace

void install_sse2_routines(PixelRoutineSet& set) { Simd<Sse2>::install(set); }

}  // namespace nv
