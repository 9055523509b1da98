// The image set the engine holds between commands: the last image set file read, shown entry by
// entry in image layers by the image-set command.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "graphics/image_set_format.h"

namespace nv {

struct Engine;
struct TreeNode;

struct ImageSetState {
    image_set::ImageSetFile file;  // empty when none is held
    std::string name;              // the file name, for error reports
    // The header's free values of the last file read; they outlive the release of the set.
    std::array<std::int32_t, image_set::free_value_count> last_free_values{};

    std::size_t count() const { return file.entries.size(); }
};

// Releases the set held and reads the file `name` (a data path) whole. A file that cannot be
// found or is refused by the reader reports 104010 with its name; read errors of the file layer
// are reported there. Returns 0 or -1.
int load_image_set(Engine& e, std::string_view name);

void free_image_set(Engine& e);

// Shows entry `index` (clamped to the entries held) in the image layer `node`: the colour
// picture, opaque, sized to the picture, with the alpha picture in the alpha bytes when the set
// says every entry has one. A picture that does not decode, or an alpha picture of another size,
// reports 100210 with the set's name and leaves the layer as it was. Nothing happens when no set
// (or an empty one) is held. Returns 0 or -1.
int show_image_set_entry(Engine& e, TreeNode& node, std::int64_t index);

}  // namespace nv
