/*
 * Draws or compares a source image onto a target placed at a signed offset. draw_image clips the
 * source to the target, and for masked drawing also to the mask. It then hands each overlapping
 * row to one of the PixelRoutines functions, or to compare_rows for difference and common.
 * Opacities run on a scale of 256: a value of 256 or more selects the routine without an opacity
 * argument.
 */
#include "graphics/image_compositing.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace nv {

namespace {

// Compares whole 4-byte pixels. For difference, unequal pixels take the source and equal ones
// become 0. For common, equal pixels are rewritten with the identical source pixel and the rest
// become 0.
void compare_rows(DrawOperation operation, std::uint8_t* dst, const std::uint8_t* src, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; i += 4) {
        const bool equal = std::memcmp(dst + i, src + i, 4) == 0;
        const bool keep_source = operation == DrawOperation::difference ? !equal : equal;
        if (keep_source) std::memcpy(dst + i, src + i, 4);
        else std::memset(dst + i, 0, 4);
    }
}

}  // namespace

bool draw_image(const PixelRoutines& routines, DrawOperation operation, const CgBuffer& source_in, CgBuffer& target,
                std::int64_t x, std::int64_t y, const DrawSettings& s) {
    // Only over stops early on an opacity of 0 or less; merge runs whatever its source opacity.
    if (operation == DrawOperation::over && s.source_opacity <= 0) return false;
    // A layer drawn onto itself reads what it has not yet written.
    std::optional<CgBuffer> copy;
    if (&source_in == &target) copy.emplace(source_in);
    // The copy lives until the function returns, so `source` stays valid for the whole row loop.
    const CgBuffer& source = copy ? *copy : source_in;

    // The overlap in source pixels; the mask, read at source pixels, cuts it further.
    std::int64_t sx0 = std::max<std::int64_t>(0, -x), sy0 = std::max<std::int64_t>(0, -y);
    // Example: x = -3, source width 10, target width 5 gives sx0 = 3 and sx1 = min(10, 8) = 8, so
    // source columns 3..7 land on target columns 0..4. The 64-bit arithmetic keeps far-off
    // positions from overflowing.
    std::int64_t sx1 = std::min<std::int64_t>(source.width, target.width - x);
    std::int64_t sy1 = std::min<std::int64_t>(source.height, target.height - y);
    if (operation == DrawOperation::masked) {
        if (s.mask == nullptr || s.mask->pixels.empty()) return false;
        sx1 = std::min<std::int64_t>(sx1, s.mask->width);
        sy1 = std::min<std::int64_t>(sy1, s.mask->height);
    }
    // An empty overlap, from an image entirely off the target or a mask too small, reaches no
    // pixel.
    if (sx1 <= sx0 || sy1 <= sy0) return false;
    const std::size_t bytes = 4 * static_cast<std::size_t>(sx1 - sx0);
    const std::size_t source_offset = 4 * static_cast<std::size_t>(sx0);
    // x + sx0 is never negative, because sx0 is at least -x.
    const std::size_t target_offset = 4 * static_cast<std::size_t>(x + sx0);
    const int full = 256;
    for (std::int64_t sy = sy0; sy < sy1; ++sy) {
        const std::uint8_t* src = source.row(static_cast<int>(sy)) + source_offset;
        std::uint8_t* dst = target.row(static_cast<int>(y + sy)) + target_offset;
        switch (operation) {
        case DrawOperation::over:
            if (s.source_opacity >= full) routines.draw_alpha(dst, src, full, full, bytes);
            else routines.draw_alpha_opacity(dst, src, full, s.source_opacity, bytes);
            break;
        case DrawOperation::merge:
            if (s.source_opacity >= full) routines.merge_alpha(dst, src, s.target_opacity, full, bytes);
            else routines.merge_alpha_opacity(dst, src, s.target_opacity, s.source_opacity, bytes);
            break;
        case DrawOperation::masked:
            // The mask row is indexed by the source row and offset by the same source columns,
            // which is why the mask was clipped in source pixels above.
            routines.normal_masked(dst, src, s.mask->row(static_cast<int>(sy)) + source_offset, nullptr, s.progress,
                                   s.softness, bytes);
            break;
        case DrawOperation::difference:
        case DrawOperation::common:
            compare_rows(operation, dst, src, bytes);
            break;
        }
    }
    return true;
}

}  // namespace nv
