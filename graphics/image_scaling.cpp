// The scaling filters by name: the presentation's filters on the workers, the others here.
#include "graphics/image_scaling.h"

#include <algorithm>

#include "graphics/scaling_filters.h"

namespace nv {

void scale_image(const std::unique_ptr<WorkerPool>& pool, const PixelRoutines& routines, ScaleFilter filter,
                 const CgBuffer& from, const ScaleSource& source, std::uint8_t* out, int out_width, int out_height,
                 std::size_t out_pitch) {
    if (out_width <= 0 || out_height <= 0 || from.pixels.empty() || from.width <= 0 || from.height <= 0) return;
    switch (filter) {
    case ScaleFilter::nearest:
        return scale_area_nearest(pool, from, source.columns, source.rows, out, out_width, out_height, out_pitch);
    case ScaleFilter::bilinear:
        return scale_area_bilinear(pool, routines.cross_fade, from, source.columns_100, source.rows_100, out, out_width, out_height, out_pitch);
    case ScaleFilter::bicubic:
        return scale_bicubic(from, source, out, out_width, out_height, out_pitch);
    case ScaleFilter::bicubic_direct:
        return scale_bicubic_direct(from, source, out, out_width, out_height, out_pitch);
    case ScaleFilter::reduce_bilinear:
        return reduce_by_samples(from, source, 2, true, out, out_width, out_height, out_pitch);
    case ScaleFilter::reduce_points_4x4:
        return reduce_by_samples(from, source, 4, false, out, out_width, out_height, out_pitch);
    case ScaleFilter::reduce_points_2x2:
        return reduce_by_samples(from, source, 2, false, out, out_width, out_height, out_pitch);
    case ScaleFilter::reduce_box: {
        // Whole source pixels from the rectangle's first corner; the factor is the number of
        // source pixels per output pixel in the tighter direction, so every block fits.
        const std::int64_t x0 = floor_div(source.columns_100.first, 100);
        const std::int64_t y0 = floor_div(source.rows_100.first, 100);
        const std::int64_t w = floor_div(source.columns_100.last, 100) - x0 + 1;
        const std::int64_t h = floor_div(source.rows_100.last, 100) - y0 + 1;
        const std::int64_t factor = std::clamp<std::int64_t>(std::min(w / out_width, h / out_height), 1, 256);
        return reduce_area_by_box(pool, routines.box_average, from, x0, y0, static_cast<int>(factor), out, out_width,
                                  out_height, out_pitch);
    }
    }
}

}  // namespace nv
