// imageset: an image set file from a list of pictures.
//
// JPEG files are stored as they are, without alpha. Other images (PNG, BMP, GIF) are decoded
// by the engine's own decoders and stored as a colour JPEG, plus a greyscale JPEG of their alpha
// channel when the image carries transparency.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include <jpeglib.h>

#include "commands.h"
#include "file_bytes.h"
#include "engine/default_error_texts.h"
#include "engine/engine.h"
#include "graphics/image_loader.h"
#include "graphics/image_set_format.h"
#include "tool_host.h"

namespace nv::nvpack {

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "nvpack: error: %s\n", message.c_str());
    return 2;
}

bool is_jpeg(const std::vector<std::uint8_t>& data) {
    return data.size() >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

// A BGRA image as a JPEG: its colour as RGB, or its alpha channel as greyscale.
std::vector<std::uint8_t> encode(const CgBuffer& image, bool colour, int quality) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);  // library errors exit; only memory can fail here
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(image.width);
    info.image_height = static_cast<JDIMENSION>(image.height);
    info.input_components = colour ? 3 : 1;
    info.in_color_space = colour ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(image.width) * 3);
    while (info.next_scanline < info.image_height) {
        const std::uint8_t* in = image.row(static_cast<int>(info.next_scanline));
        for (int x = 0; x < image.width; ++x, in += 4) {
            if (colour) {
                row[static_cast<std::size_t>(x) * 3] = in[2];
                row[static_cast<std::size_t>(x) * 3 + 1] = in[1];
                row[static_cast<std::size_t>(x) * 3 + 2] = in[0];
            } else {
                row[static_cast<std::size_t>(x)] = in[3];
            }
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<std::uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

}  // namespace

int write_image_set_file(const std::string& out, const std::vector<std::string>& files,
                         const ImageSetOptions& options) {
    ToolHost host;
    Engine engine(host);
    EngineScope scope(engine);
    engine.errors.table = default_error_table();  // no project: the texts a project gets by default

    std::vector<image_set::EntryPictures> entries;
    for (const std::string& path : files) {
        std::vector<std::uint8_t> data;
        if (!read_file_bytes(path, data)) return fail("cannot read " + path + ": " + std::strerror(errno));
        image_set::EntryPictures entry;
        if (is_jpeg(data)) {
            entry.colour = std::move(data);
        } else {
            const FileType type = type_from_ending(path);
            LayerImage image;
            const int result = decode_image_data(type, data, image, path);
            if (result == -2) return fail(path + " is not a PNG, BMP, GIF or JPEG file");
            if (result != 0) return fail("cannot decode " + path);
            entry.colour = encode(image.buffer, true, options.quality);
            if (image.alpha_flag) entry.alpha = encode(image.buffer, false, options.quality);
        }
        entries.push_back(std::move(entry));
    }
    const std::vector<std::uint8_t> file = image_set::write_image_set(entries, options.free_values);
    if (file.empty()) return fail("the image set would be larger than 4 GiB");
    std::ofstream stream(out, std::ios::binary | std::ios::trunc);
    stream.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    stream.close();
    if (!stream) return fail("cannot write " + out + ": " + std::strerror(errno));
    std::size_t with_alpha = 0;
    for (const auto& e : entries) with_alpha += e.alpha.empty() ? 0 : 1;
    std::printf("%s: %zu pictures, %zu with alpha, %zu bytes\n", out.c_str(), entries.size(), with_alpha,
                file.size());
    return 0;
}

}  // namespace nv::nvpack
