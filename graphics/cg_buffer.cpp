// CG buffer allocation and the clean-up of transparent pixels after a load.
#include "graphics/cg_buffer.h"

#include <cstring>
#include <new>

#include "engine/error_report.h"
#include "engine/error_texts.h"
#include "graphics/gif_decoder.h"
#include "graphics/image_area.h"

namespace nv {

int allocate_cg_buffer(CgBuffer& buffer, int width, int height, std::string_view file_name) {
    if (width > cg_width_limit) {
        message_box("", sjis(u8"ＣＧサイズが大きすぎます。X=%d, Y=%d"), width, height);
        report_error_at_plain(100010, true);
        buffer.pixels.clear();
        return -1;
    }
    if (width < 0 || height < 0) {
        report_error_at_plain(100010, true);
        buffer.pixels.clear();
        return -1;
    }
    // 4 x width x (height + 1) + 4: the slack row and pixel. Width is at most 8192, so this
    // cannot overflow for any int height.
    const std::size_t bytes =
        4 * static_cast<std::size_t>(width) * (static_cast<std::size_t>(height) + 1) + 4;
    try {
        buffer.pixels.resize(bytes);
    } catch (const std::bad_alloc&) {
        buffer.pixels.clear();
        buffer.pixels.shrink_to_fit();
        if (!file_name.empty()) report_error_at(104030, true, file_name);
        else report_error_at_plain(100010, true);
        return -1;
    }
    buffer.width = width;
    buffer.height = height;
    return 0;
}

void clean_transparent_pixels(CgBuffer& buffer) {
    std::uint8_t* p = buffer.pixels.data();
    const std::size_t n = buffer.image_bytes();
    for (std::size_t i = 0; i + 4 <= n; i += 4) {
        if (p[i + 3] == 0) std::memcpy(p + i, &transparent_pixel, 4);
    }
}

std::unique_ptr<CgBuffer> make_cleared_buffer(int width, int height) {
    auto buffer = std::make_unique<CgBuffer>();
    // A new store is zero-filled by the allocation itself.
    if (allocate_cg_buffer(*buffer, width, height) != 0) return nullptr;
    return buffer;
}

LayerImage::LayerImage() = default;
LayerImage::~LayerImage() = default;
LayerImage::LayerImage(LayerImage&&) noexcept = default;
LayerImage& LayerImage::operator=(LayerImage&&) noexcept = default;

}  // namespace nv
