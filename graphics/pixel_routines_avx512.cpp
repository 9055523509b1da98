// The AVX-512 variant of the row kernels: the same kernels as the AVX2 file on 64-byte vectors.
// Only this file's own functions are compiled for AVX-512 (F, BW, DQ and VBMI), and the variant
// is installed only after the processor check has found all four.
#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "graphics/pixel_routine_variants.h"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw,avx512dq,avx512vbmi"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512dq,avx512vbmi")
// GCC 12's AVX-512 intrinsics start their results from a deliberately undefined register, which
// its own uninitialised-value check reports inside the header.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "graphics/pixel_simd_kernels.h"

namespace nv {
namespace {

struct Avx512 {
    using Reg = __m512i;
    using Float = __m512;
    static constexpr std::size_t bytes = 64;
    static Reg load(const std::uint8_t* p) { return _mm512_loadu_si512(p); }
    static void store(std::uint8_t* p, Reg v) { _mm512_storeu_si512(p, v); }
    static Reg zero() { return _mm512_setzero_si512(); }
    static Reg set16(short v) { return _mm512_set1_epi16(v); }
    static Reg set32(int v) { return _mm512_set1_epi32(v); }
    // The unpacks and the packs work within each 128-bit part, so their pairing keeps pixel order.
    static Reg unpacklo8(Reg a, Reg b) { return _mm512_unpacklo_epi8(a, b); }
    static Reg unpackhi8(Reg a, Reg b) { return _mm512_unpackhi_epi8(a, b); }
    static Reg packus16(Reg a, Reg b) { return _mm512_packus_epi16(a, b); }
    static Reg add16(Reg a, Reg b) { return _mm512_add_epi16(a, b); }
    static Reg adds16(Reg a, Reg b) { return _mm512_adds_epi16(a, b); }
    static Reg sub16(Reg a, Reg b) { return _mm512_sub_epi16(a, b); }
    static Reg mullo16(Reg a, Reg b) { return _mm512_mullo_epi16(a, b); }
    static Reg srli16_8(Reg a) { return _mm512_srli_epi16(a, 8); }
    static Reg srli16_1(Reg a) { return _mm512_srli_epi16(a, 1); }
    static Reg srli16_2(Reg a) { return _mm512_srli_epi16(a, 2); }
    static Reg subs_u16(Reg a, Reg b) { return _mm512_subs_epu16(a, b); }
    static Reg min16(Reg a, Reg b) { return _mm512_min_epi16(a, b); }
    static Reg min_u16(Reg a, Reg b) { return _mm512_min_epu16(a, b); }
    // Comparisons give mask registers here; the kernels want lanes of all ones or zeros.
    static Reg cmpgt16(Reg a, Reg b) { return _mm512_movm_epi16(_mm512_cmpgt_epi16_mask(a, b)); }
    static Reg cmpeq16(Reg a, Reg b) { return _mm512_movm_epi16(_mm512_cmpeq_epi16_mask(a, b)); }
    static Reg max16(Reg a, Reg b) { return _mm512_max_epi16(a, b); }
    static Reg mulhi16(Reg a, Reg b) { return _mm512_mulhi_epi16(a, b); }
    static Reg slli16_1(Reg a) { return _mm512_slli_epi16(a, 1); }
    static Reg slli16_8(Reg a) { return _mm512_slli_epi16(a, 8); }
    static Reg srli16_15(Reg a) { return _mm512_srli_epi16(a, 15); }
    static Reg unpacklo16(Reg a, Reg b) { return _mm512_unpacklo_epi16(a, b); }
    static Reg unpackhi16(Reg a, Reg b) { return _mm512_unpackhi_epi16(a, b); }
    static Reg packs32(Reg a, Reg b) { return _mm512_packs_epi32(a, b); }
    static Float to_float(Reg a) { return _mm512_cvtepi32_ps(a); }
    static Reg trunc(Float a) { return _mm512_cvttps_epi32(a); }
    static constexpr bool reciprocal_estimate = true;
    static Float fset(float v) { return _mm512_set1_ps(v); }
    static Float fadd(Float a, Float b) { return _mm512_add_ps(a, b); }
    static Float fsub(Float a, Float b) { return _mm512_sub_ps(a, b); }
    static Float fmul(Float a, Float b) { return _mm512_mul_ps(a, b); }
    static Float frcp(Float a) { return _mm512_rcp14_ps(a); }  // relative error below 2^-14
    // Bits of `yes` where `mask` has ones, of `no` elsewhere.
    static Reg select(Reg mask, Reg yes, Reg no) { return _mm512_ternarylogic_epi32(mask, yes, no, 0xCA); }
    static Reg slli32_16(Reg a) { return _mm512_slli_epi32(a, 16); }
    static Reg srli32_24(Reg a) { return _mm512_srli_epi32(a, 24); }
    static Reg add32(Reg a, Reg b) { return _mm512_add_epi32(a, b); }
    static Reg cmpeq32(Reg a, Reg b) { return _mm512_movm_epi32(_mm512_cmpeq_epi32_mask(a, b)); }
    // Products of the signed 16-bit halves, the two of each 32-bit lane added.
    static Reg madd16(Reg a, Reg b) { return _mm512_madd_epi16(a, b); }
    // All ones where a + b carries out of 16 bits.
    static Reg carry16(Reg a, Reg b) { return _mm512_movm_epi16(_mm512_cmplt_epu16_mask(_mm512_add_epi16(a, b), a)); }
    static Reg unpacklo32(Reg a, Reg b) { return _mm512_unpacklo_epi32(a, b); }
    static Reg unpackhi32(Reg a, Reg b) { return _mm512_unpackhi_epi32(a, b); }
    static Reg cmpgt32(Reg a, Reg b) { return _mm512_movm_epi32(_mm512_cmpgt_epi32_mask(a, b)); }
    static bool any(Reg mask) { return _mm512_test_epi32_mask(mask, mask) != 0; }
    static Reg gather32(const std::int32_t* base, Reg index) { return _mm512_i32gather_epi32(index, base, 4); }
    static Reg set8(char v) { return _mm512_set1_epi8(v); }
    static Reg add8(Reg a, Reg b) { return _mm512_add_epi8(a, b); }
    static Reg cmpgt8(Reg a, Reg b) { return _mm512_movm_epi8(_mm512_cmpgt_epi8_mask(a, b)); }
    // All ones in the bytes whose top bit is set (taken without a comparison, which would compete
    // with the shuffles for their one execution port).
    static Reg sign_bytes(Reg a) { return _mm512_movm_epi8(_mm512_movepi8_mask(a)); }
    // Byte shuffles look up within each 128-bit part, so the table is in all four.
    static constexpr bool byte_shuffle = true;
    // 64- and 128-entry byte tables looked up by the low six or seven bits of each index byte.
    static constexpr bool byte_permute = true;
    static Reg lookup64(const std::uint8_t* t, Reg index) { return _mm512_permutexvar_epi8(index, _mm512_load_si512(t)); }
    static Reg lookup128(const std::uint8_t* t, Reg index) {
        return _mm512_permutex2var_epi8(_mm512_load_si512(t), index, _mm512_load_si512(t + 64));
    }
    static Reg table16(const std::uint8_t* t) { return _mm512_broadcast_i32x4(_mm_load_si128(reinterpret_cast<const __m128i*>(t))); }
    static Reg shuffle8(Reg table, Reg index) { return _mm512_shuffle_epi8(table, index); }
    static Reg mulhi_u16(Reg a, Reg b) { return _mm512_mulhi_epu16(a, b); }
    static Reg adds_u8(Reg a, Reg b) { return _mm512_adds_epu8(a, b); }
    static Reg subs_u8(Reg a, Reg b) { return _mm512_subs_epu8(a, b); }
    static Reg min_u8(Reg a, Reg b) { return _mm512_min_epu8(a, b); }
    static Reg max_u8(Reg a, Reg b) { return _mm512_max_epu8(a, b); }
    static Reg and_(Reg a, Reg b) { return _mm512_and_si512(a, b); }
    static Reg or_(Reg a, Reg b) { return _mm512_or_si512(a, b); }
    static Reg xor_(Reg a, Reg b) { return _mm512_xor_si512(a, b); }
    static Reg andnot(Reg a, Reg b) { return _mm512_andnot_si512(a, b); }  // ~a & b
    static Reg broadcast_lane3(Reg a) { return _mm512_shufflehi_epi16(_mm512_shufflelo_epi16(a, 0xFF), 0xFF); }
    static Reg broadcast_lane0(Reg a) { return _mm512_shufflehi_epi16(_mm512_shufflelo_epi16(a, 0x00), 0x00); }
};

}  // namespace

void install_avx512_routines(PixelRoutineSet& set) { Simd<Avx512>::install(set); }

}  // namespace nv

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
