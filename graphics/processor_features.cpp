// Processor feature detection and the choice of pixel routine variant. This file is built
// without any SIMD flags so that it runs on every processor.
#include <cpuid.h>

#include <cstdlib>
#include <cstring>

#include "engine/engine.h"
#include "graphics/pixel_routine_variants.h"
#include "graphics/pixel_routines.h"

namespace nv {

ProcessorFeatures detect_processor_features() {
    ProcessorFeatures f;
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(0, &a, &b, &c, &d) == 0) return f;  // x86-64 always has CPUID
    f.cpuid = true;
    if (__get_cpuid(1, &a, &b, &c, &d) != 0) {
        f.mmx = (d >> 23) & 1;
        f.sse = (d >> 25) & 1;
        f.sse2 = (d >> 26) & 1;
        f.sse3 = c & 1;
        f.ssse3 = (c >> 9) & 1;
        f.sse41 = (c >> 19) & 1;
        f.sse42 = (c >> 20) & 1;
    }
    if (__get_cpuid(0x80000000, &a, &b, &c, &d) != 0 && a >= 0x80000001 &&
        __get_cpuid(0x80000001, &a, &b, &c, &d) != 0) {
        f.amd_3dnow = (d >> 31) & 1;
        f.amd_3dnow_ext = (d >> 30) & 1;
        f.sse4a = (c >> 6) & 1;
        f.xop = (c >> 11) & 1;
    }
    // AVX2 also needs the operating system to save the wide registers; the compiler's check
    // covers that.
    f.avx2 = avx2_available();
    f.avx512 = avx512_available();
    return f;
}

bool avx2_available() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

bool avx512_available() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vbmi");
}

PixelVariant choose_pixel_variant(const ProcessorFeatures& features, bool first_switch,
                                  bool second_switch) {
    const char* plain = std::getenv("NERIVO_PLAIN_PIXELS");
    if (plain != nullptr && std::strcmp(plain, "1") == 0) return PixelVariant::plain;
    if (!features.sse2 || !first_switch) return PixelVariant::plain;
    if (features.avx512 && features.avx2 && second_switch) return PixelVariant::avx512;
    if (features.avx2 && second_switch) return PixelVariant::avx2;
    return PixelVariant::sse2;
}

namespace {

PixelRoutineSet layered_set(void (*install)(PixelRoutineSet&)) {
    PixelRoutineSet set = plain_pixel_routines();
    install(set);
    route_blend_tables_through_slots(set);
    return set;
}

}  // namespace

const PixelRoutineSet& sse2_pixel_routines() {
    static const PixelRoutineSet set = layered_set(install_sse2_routines);
    return set;
}

const PixelRoutineSet& avx2_pixel_routines() {
    static const PixelRoutineSet set = layered_set(install_avx2_routines);
    return set;
}

const PixelRoutineSet& avx512_pixel_routines() {
    static const PixelRoutineSet set = layered_set(install_avx512_routines);
    return set;
}

const PixelRoutineSet& pixel_routines_for(PixelVariant variant) {
    switch (variant) {
    case PixelVariant::avx512: return avx512_pixel_routines();
    case PixelVariant::avx2: return avx2_pixel_routines();
    case PixelVariant::sse2: return sse2_pixel_routines();
    default: return plain_pixel_routines();
    }
}

// Level 1 is the plain set; the first processor switch allows SSE2 and the second the wider
// AVX2 or AVX-512 routines when the processor has them.
void select_pixel_routines(Engine& e) {
    e.graphics.processor = detect_processor_features();
    e.graphics.variant = choose_pixel_variant(e.graphics.processor, e.user_config.allow_mmx,
                                              e.user_config.allow_sse);
    e.graphics.routines = pixel_routines_for(e.graphics.variant);
}

}  // namespace nv
