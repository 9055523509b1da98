/*
 * Maps an optional build number to a small code through a fixed table searched in order. Only the
 * low 16 bits are compared; a missing number or a build not in the table gives 255.
 */
#include "engine/os_version.h"

namespace nv {

namespace {

struct BuildCode {
    std::uint16_t build;
    std::uint8_t code;
};

// Several builds share one code; each build appears once, so the search order does not change the
// result.
constexpr BuildCode build_codes[] = {
    {950, 1},   {1111, 2},  {1212, 3},  {1214, 4},  {1057, 12}, {1381, 13}, {1998, 20},
    {2222, 21}, {3000, 30}, {2195, 40}, {2211, 45}, {2223, 45}, {2239, 45}, {2247, 45},
    {2250, 45}, {2257, 45}, {2600, 50}, {3790, 60}, {5219, 65}, {5260, 65}, {5270, 65},
    {5381, 65}, {5384, 65}, {5536, 65}, {5568, 65}, {5600, 65}, {5743, 65}, {6000, 70},
    {6001, 70}, {6002, 70}, {6801, 80}, {7000, 80}, {7100, 80}, {7600, 80}, {8158, 90},
    {8250, 90}, {8375, 90}, {9200, 90}, {9374, 91}, {9600, 91},
};

}  // namespace

std::uint8_t os_version_code(std::optional<std::uint32_t> build_number) {
    if (!build_number) return 255;
    // Example: 0x10000 + 2600 truncates to 2600 and matches that entry.
    const auto build = static_cast<std::uint16_t>(*build_number & 0xFFFF);
    for (const BuildCode& b : build_codes) {
        if (b.build == build) return b.code;
    }
    return 255;
}

}  // namespace nv
