/*
 * Computes the size of the presentation texture and the rectangle, vertices and texture
 * coordinates of the quad that shows it. presentation_quad and integer_scaled_quad give a QuadRect
 * in back-buffer pixels, quad_vertices turns it into the four GPU corners, and texel_position maps
 * a back-buffer pixel back into the texture using the same base coordinates as those corners.
 */
#include "graphics/presentation_geometry.h"

#include <algorithm>

namespace nv {

namespace {

constexpr float first_coordinate = -0.00001f;
constexpr float last_coordinate = 0.99999f;

}  // namespace

int presentation_texture_extent(int extent) {
    // Doubles from 256 until the extent fits or 4096 is reached: 800 gives 1024, 5000 gives 4096,
    // and 0 or less gives 256.
    int side = 256;
    while (side < extent && side < 4096) side *= 2;
    return side;
}

QuadRect presentation_quad(const PresentationSizes& s, bool in_area, int placement) {
    const double tw = s.texture_width, th = s.texture_height;
    const double sw = s.screen_width, sh = s.screen_height;
    const double dw = s.area_width, dh = s.area_height;
    // Scaling the whole texture by output / screen makes its frame part exactly the output size: a
    // texture of 1024, a screen of 640 and an output of 1280 give a quad 2048 wide, whose left 640
    // texels span 1280 pixels.
    if (!in_area) {
        // A zero screen side leaves that side of the texture unscaled.
        return QuadRect{0.0, 0.0, s.screen_width != 0 ? tw * s.output_width / sw : tw,
                        s.screen_height != 0 ? th * s.output_height / sh : th};
    }
    if (s.screen_width <= 0 || s.screen_height <= 0) return {};
    switch (placement) {
    case 0: return QuadRect{(dw - sw) * 0.5, (dh - sh) * 0.5, tw, th};
    case 1: {
        // The placement's integer height decides the offset; the scale itself is exact.
        const int fitted_height = static_cast<int>(static_cast<long long>(s.screen_height) * s.area_width / s.screen_width);
        // For a 640x480 screen in a 1920x1080 area, the fitted height is 1440 and the offset -180,
        // so the frame runs past the area at the top and bottom.
        return QuadRect{0.0, (dh - fitted_height) * 0.5, tw * dw / sw, th * dw / sw};
    }
    case 2: {
        // For the same sizes, the fitted width is 1440, which gives x = 240 and a scale of 1080 /
        // 480 = 2.25.
        const int fitted_width = static_cast<int>(static_cast<long long>(s.screen_width) * s.area_height / s.screen_height);
        return QuadRect{(dw - fitted_width) * 0.5, 0.0, tw * dh / sh, th * dh / sh};
    }
    case 3: return QuadRect{0.0, 0.0, tw * dw / sw, th * dh / sh};
    default: return {};
    }
}

int integer_scale_factor(int screen_width, int screen_height, int area_width, int area_height) {
    if (screen_width <= 0 || screen_height <= 0) return 1;
    // A 640x480 screen in a 1920x1080 area gives min(3, 2) = 2; a screen larger than the area
    // still gives 1.
    return std::max(1, std::min(area_width / screen_width, area_height / screen_height));
}

QuadRect integer_scaled_quad(const PresentationSizes& s, int area_width, int area_height) {
    const int k = integer_scale_factor(s.screen_width, s.screen_height, area_width, area_height);
    // Whole pixels, so every texel becomes exactly k x k pixels.
    const int x = (area_width - s.screen_width * k) / 2;
    // With k = 2, that example gives x = 320 and y = 60; when the screen does not fit, the offsets
    // are negative.
    const int y = (area_height - s.screen_height * k) / 2;
    return QuadRect{static_cast<double>(x), static_cast<double>(y), static_cast<double>(s.texture_width) * k,
                    static_cast<double>(s.texture_height) * k};
}

std::array<host::GpuVertex, 4> quad_vertices(const QuadRect& q) {
    const auto x0 = static_cast<float>(q.x), y0 = static_cast<float>(q.y);
    const auto x1 = static_cast<float>(q.x + q.width), y1 = static_cast<float>(q.y + q.height);
    return {host::GpuVertex{x0, y1, first_coordinate, last_coordinate}, host::GpuVertex{x1, y1, last_coordinate, last_coordinate},
            host::GpuVertex{x0, y0, first_coordinate, first_coordinate}, host::GpuVertex{x1, y0, last_coordinate, first_coordinate}};
}

double texel_position(double pixel, double quad_start, double quad_extent, int texture_extent) {
    // An empty quad has no texels to map, and returning here also avoids dividing by zero.
    if (quad_extent <= 0.0) return 0.0;
    // The span is taken from the same float constants the vertices carry, so the mapping matches
    // what the GPU interpolates.
    const double span = static_cast<double>(last_coordinate) - static_cast<double>(first_coordinate);
    const double u = static_cast<double>(first_coordinate) + (pixel - quad_start) / quad_extent * span;
    return u * texture_extent;
}

}  // namespace nv
