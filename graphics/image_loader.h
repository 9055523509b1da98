// Finding an image file by the name a script gives and decoding it into a layer's image.
#pragma once

#include <string>
#include <string_view>

#include "graphics/cg_buffer.h"
#include "graphics/image_decoders.h"
#include "storage/data_file.h"

namespace nv {

enum class ProbeKind { image = 0, sound = 1 };

// Finds one exact name among memory files, compiler-handed files, pack entries and loose files
// (packs first when running from appended data). With `classify`, a loose file gets the type
// code of its ending. Returns the source number, 0 when not found, negative on a source error.
int resource_lookup(FileRequest& request, std::string_view name, bool classify);

// The file type code of a name's ending, for loose files.
FileType type_from_ending(std::string_view name);

// Completes a name without a recognised extension by the project's search order for the kind.
// Returns 0 when found (`resolved` holds the name, `request` is filled), 1 when nothing was
// found, -1 on a source error.
int probe_name(FileRequest& request, std::string& resolved, std::string_view name, ProbeKind kind);

// Loads the image `name` into `image`: probe, read, decode by type, then the clean-up of
// transparent pixels. An empty name or a name that finds nothing gives a 1 x 1 transparent
// black image without an error. An unknown type reports 100030 with `command_name` (the name of
// the layer command) and the image name. Returns 0 or -1.
int load_image(LayerImage& image, std::string_view name, std::string_view command_name);

// load_image in two steps, so that a caller can look the found file up in a cache before
// decoding it.
struct FoundPicture {
    FileRequest request;
    std::string resolved;  // the name completed by the search order
};
// Probes `name`. Returns 0 when a picture file was found, 1 when there is nothing to decode
// (`image` then holds the 1 x 1 empty image), -1 after an error report.
int find_picture(FoundPicture& found, LayerImage& image, std::string_view name, std::string_view command_name);
// Reads and decodes what find_picture found. Returns 0 or -1.
int decode_picture(FoundPicture& found, LayerImage& image);

// Decodes file data of a known type (BMP, PNG, JPEG, GIF, PSD), reporting 100210 for a failed
// JPEG and 100215 for a failed GIF. Other types give -2 without a report.
int decode_image_data(FileType type, FileBytes file, LayerImage& image, std::string_view name);

}  // namespace nv
