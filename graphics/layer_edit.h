// The image-processing operations on layers: where each result goes, which buffer it reuses,
// what becomes of the alpha flag and which layers are marked changed. The pixel work itself is
// done by the filter families (colour_filters, image_geometry, image_effects, image_scaling,
// image_rotation, image_compositing).
//
// Every operation reads the target layer's CG buffer. A result goes to the destination layer
// when one is given, else it replaces the target's buffer. All return 0, or -1 after a report.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "graphics/colour_filters.h"
#include "graphics/image_area.h"
#include "graphics/image_compositing.h"
#include "graphics/image_rotation.h"
#include "graphics/image_scaling.h"

namespace nv {

struct Engine;
struct TreeNode;

struct EditLayers {
    TreeNode* target = nullptr;  // none: the command has nothing to do
    TreeNode* dest = nullptr;
    TreeNode* dest2 = nullptr;
};

// Finds the layers of an image-processing command from paths relative to the current CG folder
// (empty optional paths are absent). A folder target is composed at once so that its buffer
// shows its children; a missing destination is made as an image layer with order key 1 and a
// fresh record; each destination is marked changed. A folder given as a destination reports
// 101291 naming `command_name`. A missing target leaves `out.target` empty.
int find_edit_layers(Engine& e, std::string_view target_path, const std::string* dest_path,
                     const std::string* dest2_path, std::string_view command_name, EditLayers& out);

// The filters that work on a rectangle of the target.
enum class AreaFilter {
    colour,   // one of the colour filters or fills
    flip,
    mirror,
    mosaic,
    blur,
    shuffle,
    copy,          // needs a destination
    copy_display,  // as copy, and the destination takes the target's display attributes
};

// Runs a filter over `area` (already held inside the target). With a destination the result
// becomes the destination's buffer: of the area's size, or for threshold and the fills a copy
// of the whole target with the area changed; the destination takes the target's alpha flag.
// Without one, threshold and the fills change the target in place and every other filter crops
// the target to the area. Set alpha and fill ARGB then set the alpha flag by what they wrote.
int filter_layer(Engine& e, const EditLayers& layers, AreaFilter filter, ColourFilter colour, std::int64_t value,
                 const ImageArea& area);

// Scales the source rectangle to out_width x out_height. A destination of exactly that size
// keeps its buffer; one whose keep_buffer flag is 1 and which is larger both ways keeps its
// buffer and takes the new size; otherwise the receiving layer gets a new buffer, the new size
// and the target's alpha flag. `filter_known` false leaves the pixels of the result unwritten.
int scale_layer(Engine& e, const EditLayers& layers, ScaleFilter filter, bool filter_known, const ScaleSource& source,
                int out_width, int out_height);

// Rotates the whole target. A destination holding as many pixels as the target keeps its
// buffer (and its width and height); the receiving layer's alpha flag becomes 1 unless the
// angle is a multiple of 180 degrees, when it takes the target's.
int rotate_layer(Engine& e, const EditLayers& layers, std::int64_t degrees, RotationSampling sampling);

// Draws the target onto `receiving` with its top-left corner at (x, y); `mask` is the mask
// layer of a masked draw, whose progress is min(value + 1, 256). The receiving layer's alpha
// flag becomes 1. Nothing happens when a buffer is missing.
int draw_onto_layer(Engine& e, DrawOperation operation, TreeNode& target, TreeNode& receiving, TreeNode* mask,
                    std::int64_t x, std::int64_t y, std::int64_t value);

// Crops the target to its pixels of non-zero alpha on the edges chosen by the bits of `edges`
// (8 top, 4 bottom, 2 left, 1 right). A destination of the kept size keeps its buffer.
int trim_layer(Engine& e, const EditLayers& layers, int edges);

// Adds margins (negative ones cut): the new canvas is (left + width + right) x (top + height +
// bottom), transparent, with the target at (left, top). A size that is not positive shows the
// message box and gives -1.
int add_canvas_margins(Engine& e, const EditLayers& layers, std::int64_t left, std::int64_t top,
                       std::int64_t right, std::int64_t bottom);

}  // namespace nv
