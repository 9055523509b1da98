// Writing a layer's image to a BMP, PNG or JPEG file for the file command.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "graphics/image_writers.h"

namespace nv {

struct Engine;

// The PNG compression level and the JPEG quality a script's value gives: clamped to 0..9 and
// 1..100, 5 and 90 when the script gives none.
int png_level(std::optional<std::int64_t> value);
int jpeg_quality(std::optional<std::int64_t> value);

// Writes the image of the layer `layer_path` to `file_name` (a script's name; the format's
// ending is appended unless it is there). `setting` is the script's PNG level or JPEG quality.
// Before a PNG is written, a layer whose alpha is unused gets alpha 255 in every pixel (the
// layer keeps it). A folder layer (a path ending in "/") gives its picture composed up to
// date and opaque, as a window shows it: a screenshot. Returns 0, or -1 when the layer
// is missing (reported, with `command_name`), the file cannot be created (a message box says
// so), libjpeg failed, or the engine is quitting after a PNG was written. A libpng failure is
// not one: the command goes on.
int write_layer_image(Engine& e, std::string_view layer_path, std::string_view file_name, ImageFileFormat format,
                      std::optional<std::int64_t> setting, std::string_view command_name);

}  // namespace nv
