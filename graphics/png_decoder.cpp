// The PNG decoder: its own path for plain files (png_fast_path.h), libspng for the other files
// it decodes to the same pixels, libpng reading from memory for the rest and for every file
// libspng refuses.
//
// libpng reports errors by longjmp. The routine that can be jumped out of holds only plain
// values, so nothing with a destructor is skipped; the structures and the file data are
// released on every path.
#include <csetjmp>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <png.h>
#include <spng.h>

#include "engine/error_report.h"
#include "graphics/image_decoders.h"
#include "graphics/png_fast_path.h"

namespace nv {

namespace {

struct MemoryInput {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos;
};

// Copies the next bytes; asking for more than the file holds is a read error, never a read
// past the end.
void read_from_memory(png_structp png, png_bytep out, png_size_t count) {
    auto* in = static_cast<MemoryInput*>(png_get_io_ptr(png));
    if (count > in->size - in->pos) png_error(png, "read past the end of the file");
    std::memcpy(out, in->data + in->pos, count);
    in->pos += count;
}

[[noreturn]] void quiet_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// libpng allocates a chunk's declared length before reading it, text chunks included, and this
// libpng applies no cap of its own to them: a 100-byte file could ask for 2 GB. No buffer libpng
// needs is larger than the file's largest chunk or its 8 MB limit for decompressed text and
// profiles (the pixels go straight into our own buffer), so a larger request is refused and the
// file fails as damaged.
png_voidp bounded_malloc(png_structp png, png_alloc_size_t size) {
    const auto* cap = static_cast<const std::size_t*>(png_get_mem_ptr(png));
    if (size > *cap) return nullptr;
    return std::malloc(size);
}
void bounded_free(png_structp, png_voidp p) { std::free(p); }
void quiet_warning(png_structp, png_const_charp) {}

enum class PngStage { failed, too_large, no_store, decoded };

PngStage read_png(png_structp png, png_infop info, png_infop end_info, LayerImage& image,
                  std::string_view name) {
    if (setjmp(png_jmpbuf(png))) return PngStage::failed;
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (width > static_cast<png_uint_32>(image_size_limit) || height > static_cast<png_uint_32>(image_size_limit))
        return PngStage::too_large;
    const int colour_type = png_get_color_type(png, info);
    const int bit_depth = png_get_bit_depth(png, info);

    if (colour_type == PNG_COLOR_TYPE_PALETTE || (colour_type == PNG_COLOR_TYPE_GRAY && bit_depth < 8) ||
        png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_expand(png);
    if (bit_depth == 16) png_set_strip_16(png);
    if (colour_type == PNG_COLOR_TYPE_GRAY || colour_type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    png_set_bgr(png);
    if (colour_type != PNG_COLOR_TYPE_GRAY_ALPHA && colour_type != PNG_COLOR_TYPE_RGB_ALPHA)
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    double file_gamma = 0;
    if (png_get_gAMA(png, info, &file_gamma)) png_set_gamma(png, 2.2, file_gamma);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // Every transform above ends in four bytes a pixel; anything else would overrun the rows.
    if (png_get_rowbytes(png, info) != static_cast<png_size_t>(width) * 4) return PngStage::failed;

    if (allocate_cg_buffer(image.buffer, static_cast<int>(width), static_cast<int>(height), name) != 0)
        return PngStage::no_store;
    image.alpha_flag = colour_type == PNG_COLOR_TYPE_GRAY_ALPHA || colour_type == PNG_COLOR_TYPE_RGB_ALPHA;
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, image.buffer.row(static_cast<int>(y)), nullptr);
    png_read_end(png, end_info);
    return PngStage::decoded;
}

// Frees libspng's context on every path.
struct SpngContext {
    spng_ctx* ctx = spng_ctx_new(0);
    ~SpngContext() {
        if (ctx != nullptr) spng_ctx_free(ctx);
    }
};

// Decodes through libspng when the file is one whose pixels come out exactly as libpng's: no
// gamma chunk (libpng's gamma tables round their own way), inside the size limit, and read to
// its end without a complaint. Its 8-bit RGBA (palette, transparency colour and grey expanded,
// 16-bit samples cut to their high byte, as libpng strips them) becomes BGRA in place. Gives
// false, with nothing reported and the image left empty, for libpng to take the file.
bool decode_with_spng(FileBytes file, LayerImage& image, std::string_view name, int& result) {
    // libspng does not look at the end chunk's check value, which libpng refuses a file for:
    // a file that does not end with the one intact end chunk is libpng's.
    static constexpr std::uint8_t end_chunk[] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    if (file.size() < sizeof end_chunk ||
        std::memcmp(file.data() + file.size() - sizeof end_chunk, end_chunk, sizeof end_chunk) != 0)
        return false;
    SpngContext c;
    if (c.ctx == nullptr || spng_set_png_buffer(c.ctx, file.data(), file.size()) != 0) return false;
    spng_ihdr ihdr{};
    if (spng_get_ihdr(c.ctx, &ihdr) != 0) return false;
    if (ihdr.width > static_cast<std::uint32_t>(image_size_limit) || ihdr.height > static_cast<std::uint32_t>(image_size_limit))
        return false;
    std::uint32_t gamma = 0;
    if (spng_get_gama_int(c.ctx, &gamma) != SPNG_ECHUNKAVAIL) return false;
    std::size_t size = 0;
    if (spng_decoded_image_size(c.ctx, SPNG_FMT_RGBA8, &size) != 0 ||
        size != static_cast<std::size_t>(ihdr.width) * ihdr.height * 4)
        return false;
    // The buffer is the one libpng would fill: its allocation and its report are the same.
    if (allocate_cg_buffer(image.buffer, static_cast<int>(ihdr.width), static_cast<int>(ihdr.height), name) != 0) {
        result = -1;
        return true;
    }
    // The chunks after the image are read to the end chunk, as libpng's read does: a file cut
    // short there is refused by both.
    if (spng_decode_image(c.ctx, image.buffer.pixels.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) != 0 ||
        spng_decode_chunks(c.ctx) != 0) {
        image.buffer = CgBuffer{};
        return false;
    }
    std::uint8_t* p = image.buffer.pixels.data();
    for (std::size_t i = 0; i < size; i += 4) std::swap(p[i], p[i + 2]);
    image.alpha_flag = ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA || ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    result = 0;
    return true;
}

}  // namespace

int decode_png(FileBytes file, LayerImage& image, std::string_view name) {
    int result = 0;
    if (decode_plain_png(file, image, name, result)) return result;
    if (decode_with_spng(file, image, name, result)) return result;
    return decode_png_with_libpng(file, image, name);
}

int decode_png_with_libpng(FileBytes file, LayerImage& image, std::string_view name) {
    std::size_t allocation_cap = std::max<std::size_t>(file.size(), 8000000) + 65536;
    png_structp png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, quiet_error, quiet_warning,
                                               &allocation_cap, bounded_malloc, bounded_free);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    png_infop end_info = png ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr || end_info == nullptr) {
        png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, end_info ? &end_info : nullptr);
        report_error_at(100200, true);
        return -1;
    }
    MemoryInput input{file.data(), file.size(), 0};
    png_set_read_fn(png, &input, read_from_memory);
    const PngStage stage = read_png(png, info, end_info, image, name);
    png_destroy_read_struct(&png, &info, &end_info);
    if (stage == PngStage::too_large) report_error_at(100091, true, name);
    // A damaged file has no number of its own; it is reported under the PNG reader's number.
    if (stage == PngStage::failed) report_error_at(100200, true, name);
    return stage == PngStage::decoded ? 0 : -1;
}

}  // namespace nv
