// The AVX2 variant of the row kernels. Only this file's own functions are compiled for AVX2
// (through the target region below), so the rest of the program runs on any x86-64 processor;
// the variant is installed only after the processor check has found AVX2.
#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "graphics/pixel_routine_variants.h"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

#include "graphics/pixel_simd_kernels.h"

namespace nv {
namespace {

struct Avx2 {
    using Reg = __m256i;
    using Float = __m256;
    static constexpr std::size_t bytes = 32;
    static Reg load(const std::uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static void store(std::uint8_t* p, Reg v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    static Reg zero() { return _mm256_setzero_si256(); }
    static Reg set16(short v) { return _mm256_set1_epi16(v); }
    static Reg set32(int v) { return _mm256_set1_epi32(v); }
    // The unpacks and the pack work within each 128-bit half, so their pairing keeps pixel order.
    static Reg unpacklo8(Reg a, Reg b) { return _mm256_unpacklo_epi8(a, b); }
    static Reg unpackhi8(Reg a, Reg b) { return _mm256_unpackhi_epi8(a, b); }
    static Reg packus16(Reg a, Reg b) { return _mm256_packus_epi16(a, b); }
    static Reg add16(Reg a, Reg b) { return _mm256_add_epi16(a, b); }
    static Reg adds16(Reg a, Reg b) { return _mm256_adds_epi16(a, b); }
    static Reg sub16(Reg a, Reg b) { return _mm256_sub_epi16(a, b); }
    static Reg mullo16(Reg a, Reg b) { return _mm256_mullo_epi16(a, b); }
    static Reg srli16_8(Reg a) { return _mm256_srli_epi16(a, 8); }
    static Reg srli16_1(Reg a) { return _mm256_srli_epi16(a, 1); }
    static Reg srli16_2(Reg a) { return _mm256_srli_epi16(a, 2); }
    static Reg subs_u16(Reg a, Reg b) { return _mm256_subs_epu16(a, b); }
    static Reg min16(Reg a, Reg b) { return _mm256_min_epi16(a, b); }
    static Reg cmpgt16(Reg a, Reg b) { return _mm256_cmpgt_epi16(a, b); }
    static Reg cmpeq16(Reg a, Reg b) { return _mm256_cmpeq_epi16(a, b); }
    static Reg max16(Reg a, Reg b) { return _mm256_max_epi16(a, b); }
    static Reg mulhi16(Reg a, Reg b) { return _mm256_mulhi_epi16(a, b); }
    static Reg slli16_1(Reg a) { return _mm256_slli_epi16(a, 1); }
    static Reg slli16_8(Reg a) { return _mm256_slli_epi16(a, 8); }
    static Reg srli16_15(Reg a) { return _mm256_srli_epi16(a, 15); }
    static Reg unpacklo16(Reg a, Reg b) { return _mm256_unpacklo_epi16(a, b); }
    static Reg unpackhi16(Reg a, Reg b) { return _mm256_unpackhi_epi16(a, b); }
    static Reg packs32(Reg a, Reg b) { return _mm256_packs_epi32(a, b); }
    static Float to_float(Reg a) { return _mm256_cvtepi32_ps(a); }
    static Reg trunc(Float a) { return _mm256_cvttps_epi32(a); }
    static constexpr bool reciprocal_estimate = false;
    static Float fdiv(Float a, Float b) { return _mm256_div_ps(a, b); }
    // Bits of `yes` where `mask` has ones, of `no` elsewhere.
    static Reg select(Reg mask, Reg yes, Reg no) { return _mm256_or_si256(_mm256_and_si256(mask, yes), _mm256_andnot_si256(mask, no)); }
    static Reg slli32_16(Reg a) { return _mm256_slli_epi32(a, 16); }
    static Reg srli32_24(Reg a) { return _mm256_srli_epi32(a, 24); }
    static Reg add32(Reg a, Reg b) { return _mm256_add_epi32(a, b); }
    static Reg cmpeq32(Reg a, Reg b) { return _mm256_cmpeq_epi32(a, b); }
    // Products of the signed 16-bit halves, the two of each 32-bit lane added.
    static Reg madd16(Reg a, Reg b) { return _mm256_madd_epi16(a, b); }
    // All ones where a + b carries out of 16 bits, i.e. a > ~b unsigned: compared signed with
    // the top bits flipped.
    static Reg carry16(Reg a, Reg b) {
        return _mm256_cmpgt_epi16(_mm256_xor_si256(a, _mm256_set1_epi16(-32768)), _mm256_xor_si256(b, _mm256_set1_epi16(0x7FFF)));
    }
    static Reg unpacklo32(Reg a, Reg b) { return _mm256_unpacklo_epi32(a, b); }
    static Reg unpackhi32(Reg a, Reg b) { return _mm256_unpackhi_epi32(a, b); }
    static Reg cmpgt32(Reg a, Reg b) { return _mm256_cmpgt_epi32(a, b); }
    static bool any(Reg mask) { return _mm256_movemask_epi8(mask) != 0; }
    static Reg gather32(const std::int32_t* base, Reg index) { return _mm256_i32gather_epi32(base, index, 4); }
    static Reg set8(char v) { return _mm256_set1_epi8(v); }
    static Reg add8(Reg a, Reg b) { return _mm256_add_epi8(a, b); }
    static Reg cmpgt8(Reg a, Reg b) { return _mm256_cmpgt_epi8(a, b); }
    // Byte shuffles look up within each 128-bit half, so the table is in both.
    static constexpr bool byte_permute = false;
    static constexpr bool byte_shuffle = true;
    static Reg table16(const std::uint8_t* t) { return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(t))); }
    static Reg shuffle8(Reg table, Reg index) { return _mm256_shuffle_epi8(table, index); }
    static Reg mulhi_u16(Reg a, Reg b) { return _mm256_mulhi_epu16(a, b); }
    static Reg adds_u8(Reg a, Reg b) { return _mm256_adds_epu8(a, b); }
    static Reg subs_u8(Reg a, Reg b) { return _mm256_subs_epu8(a, b); }
    static Reg min_u8(Reg a, Reg b) { return _mm256_min_epu8(a, b); }
    static Reg max_u8(Reg a, Reg b) { return _mm256_max_epu8(a, b); }
    static Reg and_(Reg a, Reg b) { return _mm256_and_si256(a, b); }
    static Reg or_(Reg a, Reg b) { return _mm256_or_si256(a, b); }
    static Reg xor_(Reg a, Reg b) { return _mm256_xor_si256(a, b); }
    static Reg andnot(Reg a, Reg b) { return _mm256_andnot_si256(a, b); }  // ~a & b
    static Reg broadcast_lane3(Reg a) { return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(a, 0xFF), 0xFF); }
    static Reg broadcast_lane0(Reg a) { return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(a, 0x00), 0x00); }
};

}  // namespace

void install_avx2_routines(PixelRoutineSet& set) { Simd<Avx2>::install(set); }

}  // namespace nv

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
