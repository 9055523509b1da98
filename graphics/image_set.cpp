#include "graphics/image_set.h"

#include <algorithm>
#include <cstring>

#include "engine/engine.h"
#include "graphics/image_decoders.h"
#include "graphics/layer_tree.h"
#include "host/encoding.h"
#include "storage/data_file.h"

namespace nv {

namespace {

constexpr std::uint32_t unreadable_set = 104010;
constexpr std::uint32_t undecodable_picture = 100210;

// Data paths name folders with "\" (the second byte of a two-byte character is left alone).
// False when the path was refused (and reported).
bool data_path(std::string_view name, std::string& path) {
    if (normalise_path(name, "", true, path) == PathStatus::error) return false;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (host::is_sjis_lead(static_cast<std::uint8_t>(path[i]))) ++i;
        else if (path[i] == '/') path[i] = '\\';
    }
    return true;
}

}  // namespace

void free_image_set(Engine& e) {
    e.image_set.file = image_set::ImageSetFile{};
    e.image_set.name.clear();
}

int load_image_set(Engine& e, std::string_view name) {
    free_image_set(e);
    std::string path;
    if (!data_path(name, path)) return -1;
    FileRequest request;
    const int read = read_data_file(request, path, false, true);
    if (read != read_ok) {
        if (read == read_not_found) report_error_at(unreadable_set, true, name);
        return -1;
    }
    image_set::ImageSetFile file;
    if (image_set::read_image_set(std::move(request.data), file) != image_set::ReadProblem::none) {
        report_error_at(unreadable_set, true, name);
        return -1;
    }
    e.image_set.last_free_values = file.free_values;
    e.image_set.file = std::move(file);
    e.image_set.name = std::string(name);
    return 0;
}

int show_image_set_entry(Engine& e, TreeNode& node, std::int64_t index) {
    ImageSetState& set = e.image_set;
    LayerRecord* record = layer_of(node);
    if (set.count() == 0 || record == nullptr) return 0;
    const auto i = static_cast<std::size_t>(std::clamp<std::int64_t>(index, 0, static_cast<std::int64_t>(set.count()) - 1));

    // Both pictures are decoded before the layer is touched, so a bad entry changes nothing.
    LayerImage colour, alpha;
    int alpha_components = 0;
    const bool use_alpha = set.file.alpha_flag != 0;
    if (decode_jpeg(set.file.colour(i), colour, set.name) != 0 ||
        (use_alpha && decode_jpeg(set.file.alpha(i), alpha, set.name, &alpha_components) != 0)) {
        report_error_at(undecodable_picture, true, set.name);
        return -1;
    }
    const int width = colour.buffer.width, height = colour.buffer.height;
    if (use_alpha && (alpha.buffer.width != width || alpha.buffer.height != height)) {
        report_error_at(undecodable_picture, true, set.name);
        return -1;
    }

    record->alpha_flag = set.file.alpha_flag == 1 ? 1 : 0;
    if (record->width != width || record->height != height) mark_changed(node);
    // Every pixel is written below, so a store of the right size is reused and a shared picture
    // is not copied first.
    if (!record->pixels || record->pixels.shared() || record->width != width || record->height != height ||
        record->pixels->width != width || record->pixels->height != height) {
        if (allocate_cg_buffer(record->pixels.overwrite(), width, height) != 0) return -1;
        record->width = width;
        record->height = height;
    }
    CgBuffer& pixels = record->pixels.write();
    std::memcpy(pixels.pixels.data(), colour.buffer.pixels.data(), colour.buffer.image_bytes());
    if (use_alpha && alpha_components == 1) {
        // A grey picture decodes as Y, Y, Y, 0xFF: its blue byte is the sample.
        const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
        const std::uint8_t* in = alpha.buffer.pixels.data();
        std::uint8_t* out = pixels.pixels.data();
        for (std::size_t p = 0; p < count; ++p) out[4 * p + 3] = in[4 * p];
    }
    mark_changed(node);
    return 0;
}

}  // namespace nv
