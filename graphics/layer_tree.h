// The CG tree: finding, creating, deleting and swapping layers, change marking, loading images
// into layer records, and the end-of-frame reset.
//
// Layer paths given to these routines are absolute (already normalised with the current CG
// folder, see `normalise_layer_path`). The tree root is an unnamed folder with the main window's
// size; display folders such as W0 are its children.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/object_tree.h"
#include "graphics/layer_record.h"
#include "graphics/picture_cache.h"

namespace nv {

struct Engine;
class WorkerPool;

// What the engine keeps for the CG tree and its composition (the tree itself is
// Engine::trees.layers).
struct LayerTreeState {
    LayerTreeState();
    ~LayerTreeState();
    LayerTreeState(const LayerTreeState&) = delete;
    LayerTreeState& operator=(const LayerTreeState&) = delete;

    std::string current_cg_folder = "W0";  // relative layer paths start here (up to 255 bytes)
    TreeNode* text_target = nullptr;       // the layer the text display draws into, or none
    std::array<std::int32_t, 256> mask_ramp{};  // rebuilt before every masked blend job
    std::unique_ptr<WorkerPool> workers;   // composition workers, from start-up to shutdown
    std::vector<std::uint8_t> presentation_buffer;  // the scaled frame when sizes differ
    PictureCache pictures;                 // decoded pictures shared by the layers showing them
};

enum class LayerKind { image = 0, folder = 1, any = 2 };

// Normalises a layer path against the current CG folder. Returns the status of normalise_path:
// leaf (image layer), folder, or error (reported).
PathStatus normalise_layer_path(Engine& e, std::string_view path, std::string& out);

// Finds a layer by absolute path. A folder missing on the way reports 100230.
TreeNode* find_layer(Engine& e, std::string_view path, LayerKind kind);

// As find_layer, but a missing folder on the way is not an error: for optional references such
// as a layer's mask.
TreeNode* find_layer_quietly(Engine& e, std::string_view path, LayerKind kind);

// Creates the node of an image layer, without a record: the caller gives it one with
// make_layer_record or share_layer_record (or deletes it). Reports 100230 for a missing folder.
TreeNode* create_image_layer(Engine& e, std::string_view path, std::int64_t order_key);

// Creates a folder layer with a cleared CG buffer of the given size, marked for a full
// recomposition. Returns nullptr after a report (the node is not left behind).
TreeNode* create_folder_layer(Engine& e, std::string_view path, int width, int height,
                              std::int64_t order_key);

// Deletes a layer (a folder with everything below it). Windows showing a deleted folder and the
// text display drawing into a deleted layer lose it.
void delete_layer(Engine& e, TreeNode& node);

// Makes `folder` (nullptr: none) what a window shows.
void set_display_folder(Engine& e, int window, TreeNode* folder);

// Makes `node` the layer the text display draws into (nullptr: none).
void set_text_target(Engine& e, TreeNode* node);

enum SwapExtras : unsigned {
    swap_position_only = 0,
    // also visible, opacity, mask_progress, mask_softness and blend_mode
    swap_display_attributes = 1,
};

// Exchanges two layers' places: order keys (each stays among its own siblings), names and the
// x, y of their records; with swap_display_attributes the display attributes too.
void swap_layers(TreeNode& a, TreeNode& b, unsigned extras);

// Marks every ancestor whose buffer the layer's rectangle reaches as changed and dirty there.
void mark_changed(TreeNode& node);

// Marks a folder layer and every ancestor changed and dirty over their whole buffers.
void mark_folder_changed(TreeNode& node);

// Loads an image into a record: probe, decode, clean-up of transparent pixels; an empty name
// or a file not found gives a 1 x 1 transparent black image. `command_name` names the command
// in the unknown-format error. Returns 0, or -1 after a report (the record keeps its old image).
int load_layer_image(LayerRecord& record, std::string_view file_name, std::string_view command_name);

// After a presented frame: clears the marks, change flags and rectangles of every layer.
void reset_layer_changes(TreeNode& root);

}  // namespace nv
