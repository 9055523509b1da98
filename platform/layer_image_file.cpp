#include "platform/layer_image_file.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "engine/engine.h"
#include "engine/error_report.h"
#include "graphics/composition.h"
#include "graphics/layer_tree.h"
#include "platform/file_paths.h"
#include "storage/data_file.h"
#include "storage/names.h"

namespace nv {

namespace {

constexpr int default_png_level = 5;
constexpr int default_jpeg_quality = 90;

// The layer whose pixels are written, or nullptr after the reports. `folder` tells whether it
// is a folder layer.
LayerRecord* layer_to_write(Engine& e, std::string_view layer_path, std::string_view command_name, bool& folder) {
    std::string path;
    const PathStatus status = normalise_layer_path(e, layer_path, path);
    if (status == PathStatus::error) return nullptr;
    folder = status == PathStatus::folder;
    TreeNode* node = find_layer(e, path, folder ? LayerKind::folder : LayerKind::image);
    LayerRecord* record = node != nullptr ? layer_of(*node) : nullptr;
    if (record == nullptr || !record->has_pixels()) {
        report_error_at(101250, true, command_name, layer_path);
        return nullptr;
    }
    // A folder is brought up to date, so that the file shows what the next frame will; it is
    // composed as the frame would compose it (a window's folder on its own, any other as part
    // of its parent), which keeps the way it is drawn.
    if (folder && compose_folder(e, *node, record->is_display_folder == 0) != 0) return nullptr;
    return record;
}

void make_opaque(CgBuffer& buffer) {
    const std::size_t bytes = buffer.image_bytes();
    for (std::size_t i = 3; i < bytes; i += 4) buffer.pixels[i] = 0xFF;
}

}  // namespace

int png_level(std::optional<std::int64_t> value) {
    return value ? static_cast<int>(std::clamp<std::int64_t>(*value, 0, 9)) : default_png_level;
}

int jpeg_quality(std::optional<std::int64_t> value) {
    return value ? static_cast<int>(std::clamp<std::int64_t>(*value, 1, 100)) : default_jpeg_quality;
}

int write_layer_image(Engine& e, std::string_view layer_path, std::string_view file_name, ImageFileFormat format,
                      std::optional<std::int64_t> setting, std::string_view command_name) {
    bool folder = false;
    LayerRecord* record = layer_to_write(e, layer_path, command_name, folder);
    if (record == nullptr) return -1;

    std::string name = folded_name(file_name);
    const char* ending = image_file_ending(format);
    if (!ends_with(name, ending)) name += ending;
    const std::string path = file_command_path(e, name);
    std::FILE* file = path.empty() ? nullptr : std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        message_box("", "File Create Error.");
        return -1;
    }

    int result = 0;
    switch (format) {
    case ImageFileFormat::bmp:
        write_bmp(file, *record->pixels);
        break;
    case ImageFileFormat::png:
        // A libpng failure ends only the writing: the command goes on.
        if (folder) {
            // A folder is written as a window shows it, opaque, and keeps its own alpha.
            CgBuffer shown = *record->pixels;
            make_opaque(shown);
            write_png(file, shown, png_level(setting));
        } else {
            if (record->alpha_flag == 0) make_opaque(record->pixels.write());
            write_png(file, *record->pixels, png_level(setting));
        }
        if (e.quit_request) result = -1;
        break;
    case ImageFileFormat::jpeg:
        if (write_jpeg(file, *record->pixels, jpeg_quality(setting)) != 0) result = -1;
        break;
    }
    std::fclose(file);
    return result;
}

}  // namespace nv
