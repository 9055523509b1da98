// The JPEG decoder, through the IJG 6b interface of libjpeg reading from memory.
//
// libjpeg's error exit is turned into a longjmp back to the decoder; the routine that can be
// jumped out of holds only plain values.
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include <jpeglib.h>

#include "engine/error_report.h"
#include "graphics/image_decoders.h"

namespace nv {

namespace {

struct ErrorManager {
    jpeg_error_mgr library;
    std::jmp_buf jump;
};

[[noreturn]] void error_exit(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}
void quiet_message(j_common_ptr, int) {}

// The source hands the decompressor the whole file at once. Should it ask for more, it gets an
// end-of-image marker, so nothing past the file is ever read.
struct MemorySource {
    jpeg_source_mgr library;
    const std::uint8_t* data;
    std::size_t size;
    bool handed;
};

const JOCTET end_of_image[2] = {0xFF, JPEG_EOI};

void init_source(j_decompress_ptr info) {
    info->src->next_input_byte = nullptr;
    info->src->bytes_in_buffer = 0;
}

boolean fill_input_buffer(j_decompress_ptr info) {
    auto* src = reinterpret_cast<MemorySource*>(info->src);
    // The library takes at least one byte from every refill, so an empty file gets the marker.
    if (!src->handed && src->size > 0) {
        src->handed = true;
        src->library.next_input_byte = src->data;
        src->library.bytes_in_buffer = src->size;
    } else {
        src->handed = true;
        src->library.next_input_byte = end_of_image;
        src->library.bytes_in_buffer = 2;
    }
    return TRUE;
}

void skip_input_data(j_decompress_ptr info, long count) {
    if (count <= 0) return;
    jpeg_source_mgr* src = info->src;
    auto n = static_cast<std::size_t>(count);
    while (n > src->bytes_in_buffer) {
        n -= src->bytes_in_buffer;
        src->bytes_in_buffer = 0;
        fill_input_buffer(info);
        if (reinterpret_cast<MemorySource*>(src)->handed && src->next_input_byte == end_of_image) {
            // Skipping beyond the end: leave only the end marker.
            return;
        }
    }
    src->next_input_byte += n;
    src->bytes_in_buffer -= n;
}

void term_source(j_decompress_ptr) {}

// CMYK and YCCK pictures (libjpeg gives both as CMYK samples) become RGB by the plain formula
// image viewers use, R = (1 - C)(1 - K) and so on, without colour management. Photoshop and
// other tools that write the Adobe marker store every sample inverted (0 means full ink); files
// without the marker store ink amounts as they are.
void cmyk_row_to_bgra(const JSAMPLE* in, std::uint8_t* out, JDIMENSION width, bool inverted) {
    const unsigned flip = inverted ? 0 : 255;
    auto product = [](unsigned a, unsigned b) { return static_cast<std::uint8_t>((a * b + 127) / 255); };
    for (JDIMENSION x = 0; x < width; ++x, in += 4, out += 4) {
        // Each factor is the share of light the ink lets through.
        const unsigned c = in[0] ^ flip, m = in[1] ^ flip, y = in[2] ^ flip, k = in[3] ^ flip;
        out[0] = product(y, k);
        out[1] = product(m, k);
        out[2] = product(c, k);
        out[3] = 0xFF;
    }
}

enum class JpegStage { failed, too_large, decoded };

JpegStage read_jpeg(jpeg_decompress_struct* info, ErrorManager* errors, MemorySource* source,
                    LayerImage& image, std::string_view name, int* components_out) {
    if (setjmp(errors->jump)) return JpegStage::failed;
    jpeg_create_decompress(info);
    info->src = &source->library;
    jpeg_read_header(info, TRUE);
    // Checked before decompression starts, so that no buffer is ever sized from an oversized
    // header; without scaling the output has the image's own size.
    if (info->image_width > static_cast<JDIMENSION>(image_size_limit) ||
        info->image_height > static_cast<JDIMENSION>(image_size_limit))
        return JpegStage::too_large;
    if (info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK) info->out_color_space = JCS_CMYK;
#ifdef JCS_EXTENSIONS
    // libjpeg-turbo converts colour pictures to B, G, R, 0xFF itself, with its SIMD routines
    // and the same arithmetic as its RGB output, straight into the CG rows.
    const bool direct_bgra = info->num_components == 3 &&
                             (info->jpeg_color_space == JCS_YCbCr || info->jpeg_color_space == JCS_RGB);
    if (direct_bgra) info->out_color_space = JCS_EXT_BGRA;
#else
    const bool direct_bgra = false;
#endif
    jpeg_start_decompress(info);
    const JDIMENSION width = info->output_width, height = info->output_height;
    if (width > static_cast<JDIMENSION>(image_size_limit) || height > static_cast<JDIMENSION>(image_size_limit))
        return JpegStage::too_large;
    const bool cmyk = info->out_color_space == JCS_CMYK;
    const int components = direct_bgra ? 3 : info->output_components;
    if (components != 1 && components != 3 && !(cmyk && components == 4)) return JpegStage::failed;
    if (components_out != nullptr) *components_out = components;
    if (allocate_cg_buffer(image.buffer, static_cast<int>(width), static_cast<int>(height), name) != 0)
        return JpegStage::failed;
    if (direct_bgra) {
        while (info->output_scanline < height) {
            JSAMPROW row = image.buffer.row(static_cast<int>(info->output_scanline));
            if (jpeg_read_scanlines(info, &row, 1) != 1) return JpegStage::failed;
        }
        jpeg_finish_decompress(info);
        return JpegStage::decoded;
    }
    JSAMPARRAY samples = (*info->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE,
                                                    width * static_cast<JDIMENSION>(components) + 16, 1);
    while (info->output_scanline < height) {
        const int y = static_cast<int>(info->output_scanline);
        if (jpeg_read_scanlines(info, samples, 1) != 1) return JpegStage::failed;
        const JSAMPLE* in = samples[0];
        std::uint8_t* out = image.buffer.row(y);
        if (cmyk) {
            cmyk_row_to_bgra(in, out, width, info->saw_Adobe_marker != 0);
        } else if (components == 3) {
            for (JDIMENSION x = 0; x < width; ++x, in += 3, out += 4) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
                out[3] = 0xFF;
            }
        } else {
            for (JDIMENSION x = 0; x < width; ++x, ++in, out += 4) {
                out[0] = out[1] = out[2] = *in;
                out[3] = 0xFF;
            }
        }
    }
    jpeg_finish_decompress(info);
    return JpegStage::decoded;
}

}  // namespace

int decode_jpeg(FileBytes file, LayerImage& image, std::string_view name, int* components) {
    std::unique_ptr<MemorySource> source(new (std::nothrow) MemorySource{});
    if (!source) return -1;
    source->library.init_source = init_source;
    source->library.fill_input_buffer = fill_input_buffer;
    source->library.skip_input_data = skip_input_data;
    source->library.resync_to_restart = jpeg_resync_to_restart;
    source->library.term_source = term_source;
    source->data = file.data();
    source->size = file.size();

    jpeg_decompress_struct info{};  // zeroed, so destroying it is safe even if creation failed
    ErrorManager errors{};
    info.err = jpeg_std_error(&errors.library);
    errors.library.error_exit = error_exit;
    errors.library.emit_message = quiet_message;
    const JpegStage stage = read_jpeg(&info, &errors, source.get(), image, name, components);
    jpeg_destroy_decompress(&info);
    if (stage == JpegStage::too_large) report_error_at(100091, true, name);
    return stage == JpegStage::decoded ? 0 : -1;
}

}  // namespace nv
