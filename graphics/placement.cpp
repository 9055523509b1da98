/*
 * Turns the settings into R31..R34: with I(7) set, the position minus an anchor offset; otherwise
 * a depth-scaled position built from the halved I(5), I(6) and the F offsets, with the width and
 * height percentages multiplied by the scale.
 */
#include "graphics/placement.h"

#include <cmath>

namespace nv {

namespace {

// A difference of 100 gives 200, -100 gives 50, and 0 gives 100.
double scale_for(double difference) { return 100.0 * std::exp2(difference / 100.0); }

}  // namespace

PlacementResult compute_placement(const PlacementSettings& s) {
    const auto I = [&](int k) { return s.i[static_cast<std::size_t>(k)]; };
    const auto F = [&](int k) { return s.f[static_cast<std::size_t>(k)]; };
    PlacementResult out;
    if (I(7) != 0) {
        out.r = {F(13) - F(18) * F(16) / 100, F(14) - F(19) * F(17) / 100, F(16), F(17)};
        return out;
    }
    const double p = F(20) / 100;
    const double q = F(21) / 100;
    const double x = scale_for(F(5) - F(8) + F(27));
    double scale = scale_for(F(5) - F(15) + F(27));
    // The halves are taken in integers first, rounding toward zero.
    const auto h5 = static_cast<double>(I(5) / 2);
    const auto h6 = static_cast<double>(I(6) / 2);
    double px = h5 + F(11) * p + (F(6) - F(9) - p * F(3)) * x / 100;
    double py = h6 + F(12) * q + (F(7) - F(10) - q * F(4)) * x / 100;
    if (I(1) != I(2)) {
        px += F(9) * x / 100;
        py += F(10) * x / 100;
        if (I(4) == 0) {
            px += (F(13) * p - F(18)) * scale / 100;
            py += (F(14) * q - F(19)) * scale / 100;
        } else {
            // This replacing scale also feeds the final width, height and anchor terms below.
            scale = scale_for(F(5) - F(24) + F(27));
            px += ((F(13) + F(22)) * p - F(18) - F(25)) * scale / 100;
            py += ((F(14) + F(23)) * q - F(19) - F(26)) * scale / 100;
        }
    }
    // The anchor term adds only what the size change moves: with F(16) = 100 the x term is 0.
    out.r = {px + (100 - F(16)) * F(18) * scale / 10000, py + (100 - F(17)) * F(19) * scale / 10000,
             scale * F(16) / 100, scale * F(17) / 100};
    return out;
}

}  // namespace nv
