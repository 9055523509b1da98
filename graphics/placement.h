// The placement computation: two coordinates and two percentages from integer and real
// settings, for scripts that place and scale layers themselves (by depth, or by an anchor).
#pragma once

#include <array>
#include <cstdint>

namespace nv {

// I(k) and F(k) as the command reads them; elements the arrays lack are 0. Only I(1), I(2),
// I(4)..I(7) and F(3)..F(27) are used.
struct PlacementSettings {
    std::array<std::int64_t, 8> i{};
    std::array<double, 28> f{};
};

// R31..R34: x, y, and the width and height percentages.
struct PlacementResult {
    std::array<double, 4> r{};
};

// With I(7) != 0 the plain anchor correction; with I(7) = 0 the depth form, where scales are
// 100 x 2^(difference / 100): 100 units of depth double the scale.
PlacementResult compute_placement(const PlacementSettings& s);

}  // namespace nv
