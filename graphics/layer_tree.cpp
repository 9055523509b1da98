// The CG tree: start-up, lookup, creation, deletion, swapping and image loading.
#include "graphics/layer_tree.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/engine.h"
#include "engine/subsystems.h"
#include "graphics/image_loader.h"
#include "graphics/picture_cache.h"
#include "host/encoding.h"
#include "graphics/worker_pool.h"

namespace nv {

// Defined here because the header only declares WorkerPool, and destroying the unique_ptr member
// needs the complete type from worker_pool.h.
LayerTreeState::LayerTreeState() = default;
LayerTreeState::~LayerTreeState() = default;

// Gives the root folder a record with the main window's client size. Then it creates W0 at the
// screen size with order key 1 and makes it what window 0 shows.
void create_layer_tree(Engine& e) {
    WindowRecord& main_window = e.windows[0];
    e.trees.layers = std::make_unique<TreeNode>();
    e.trees.layers->is_folder = true;
    LayerRecord& root = make_layer_record(*e.trees.layers);
    root.width = main_window.client_width;
    root.height = main_window.client_height;
    // W0 is drawn at the game's own screen size; presentation scales it to whatever client
    // area the window got (half the desktop when the screen does not fit on it).
    e.layers.current_cg_folder = "W0";
    TreeNode* w0 = create_folder_layer(e, "W0", main_window.screen_width,
                                       main_window.screen_height, 1);
    // If W0 could not be made, window 0 is left without a display folder.
    if (w0 == nullptr) return;
    set_display_folder(e, 0, w0);
}

void set_display_folder(Engine& e, int window, TreeNode* folder) {
    WindowRecord& w = e.windows[static_cast<std::size_t>(window)];
    TreeNode* old = w.display_folder;
    w.display_folder = folder;
    // The old folder's flag is cleared only when no window still shows it. The loop runs after
    // this window's update, so it sees the new state.
    if (old != nullptr && old != folder) {
        bool still_shown = false;
        for (const WindowRecord& other : e.windows) still_shown |= other.display_folder == old;
        if (LayerRecord* r = layer_of(*old); r != nullptr && !still_shown) r->is_display_folder = 0;
    }
    if (folder != nullptr) {
        if (LayerRecord* r = layer_of(*folder)) r->is_display_folder = 1;
    }
}

PathStatus normalise_layer_path(Engine& e, std::string_view path, std::string& out) {
    return normalise_path(path, e.layers.current_cg_folder, false, out);
}

TreeNode* find_layer(Engine& e, std::string_view path, LayerKind kind) {
    if (!e.trees.layers) return nullptr;
    return find_node(*e.trees.layers, path, static_cast<NodeKind>(kind));
}

// Walks the path itself. Each segment that ends in '/' must name a folder child, searched in
// sibling order. A missing folder just gives nullptr.
TreeNode* find_layer_quietly(Engine& e, std::string_view path, LayerKind kind) {
    if (!e.trees.layers) return nullptr;
    TreeNode* folder = e.trees.layers.get();
    std::size_t start = 0;
    for (std::size_t i = 0; i < path.size();) {
        // A Shift_JIS lead byte skips its trail byte, so a trail byte equal to '/' is not taken as
        // a separator. A lead byte at the very end counts as a single byte.
        if (host::is_sjis_lead(static_cast<std::uint8_t>(path[i])) && i + 1 < path.size()) {
            i += 2;
            continue;
        }
        if (path[i] != '/') {
            ++i;
            continue;
        }
        const std::string_view name = path.substr(start, i - start);
        TreeNode* next = folder->first_child;
        while (next != nullptr && !(next->is_folder && next->name == name)) next = next->next;
        if (next == nullptr) return nullptr;
        folder = next;
        start = ++i;
    }
    // The last segment is matched against children of the kind asked for. LayerKind::any returns
    // the first child with that name, whatever its kind.
    const std::string_view name = path.substr(start);
    for (TreeNode* c = folder->first_child; c != nullptr; c = c->next) {
        if (kind == LayerKind::image && c->is_folder) continue;
        if (kind == LayerKind::folder && !c->is_folder) continue;
        if (c->name == name) return c;
    }
    return nullptr;
}

TreeNode* create_image_layer(Engine& e, std::string_view path, std::int64_t order_key) {
    if (!e.trees.layers) return nullptr;
    return create_node(*e.trees.layers, path, order_key, false);
}

TreeNode* create_folder_layer(Engine& e, std::string_view path, int width, int height,
                              std::int64_t order_key) {
    if (!e.trees.layers) return nullptr;
    TreeNode* node = create_node(*e.trees.layers, path, order_key, true);
    if (node == nullptr) return nullptr;
    LayerRecord& r = make_layer_record(*node);
    r.width = width;
    r.height = height;
    auto buffer = std::make_unique<CgBuffer>();
    // If allocation fails, unlinking destroys the node and its only reference, which frees the new
    // record too.
    if (allocate_cg_buffer(*buffer, width, height) != 0) {
        unlink_node(*node);
        return nullptr;
    }
    // Every byte is zeroed, so the folder starts as transparent black.
    std::memset(buffer->pixels.data(), 0, buffer->image_bytes());
    r.pixels = std::move(buffer);
    r.dirty = 1;
    r.full_redraw = 1;
    // Covers the whole buffer: an 800 x 600 folder gives (0, 0)-(799, 599).
    r.dirty_rect = r.whole_buffer();
    mark_folder_changed(*node);
    return node;
}

void set_text_target(Engine& e, TreeNode* node) {
    // The old flag is cleared before the new one is set, so setting the same node again leaves its
    // flag set.
    if (e.layers.text_target != nullptr) {
        if (LayerRecord* old = layer_of(*e.layers.text_target)) old->is_text_target = 0;
    }
    e.layers.text_target = node;
    if (node != nullptr) {
        if (LayerRecord* r = layer_of(*node)) r->is_text_target = 1;
    }
}

void delete_layer(Engine& e, TreeNode& node) {
    // Deletes depth first. Each call unlinks the current first child, so the loop ends when the
    // folder is empty.
    if (node.is_folder) {
        while (node.first_child != nullptr) delete_layer(e, *node.first_child);
    }
    // Windows are dropped by node, whatever the flag says, so that none keeps a freed node.
    for (WindowRecord& w : e.windows) {
        if (w.display_folder == &node) w.display_folder = nullptr;
    }
    LayerRecord* r = layer_of(node);
    if (r != nullptr) r->is_display_folder = 0;
    // The text target is known by node: with a shared record the flag may belong to another one.
    if (e.layers.text_target == &node) {
        e.layers.text_target = nullptr;
        if (r != nullptr) r->is_text_target = 0;
    }
    // Unlinking destroys the node's LayerRecordRef, which gives the record's reference back.
    unlink_node(node);
}

void swap_layers(TreeNode& a, TreeNode& b, unsigned extras) {
    // These marks cover the old places, before the positions change.
    mark_changed(a);
    mark_changed(b);

    const std::int64_t key_a = a.order_key;
    // key_a is saved because reorder_node(a, …) changes a's key before b is given it.
    reorder_node(a, b.order_key);
    reorder_node(b, key_a);
    std::swap(a.name, b.name);
    // Each node keeps its own kind bit in the hash.
    a.name_hash = node_name_hash(a.name, a.is_folder);
    b.name_hash = node_name_hash(b.name, b.is_folder);

    LayerRecord* ra = layer_of(a);
    LayerRecord* rb = layer_of(b);
    // With a shared record, or when either node has none, x and y stay as they are.
    if (ra != nullptr && rb != nullptr && ra != rb) {
        std::swap(ra->x, rb->x);
        std::swap(ra->y, rb->y);
        if (extras & swap_display_attributes) {
            std::swap(ra->visible, rb->visible);
            std::swap(ra->opacity, rb->opacity);
            std::swap(ra->mask_progress, rb->mask_progress);
            std::swap(ra->mask_softness, rb->mask_softness);
            std::swap(ra->blend_mode, rb->blend_mode);
        }
    }
    // The layers may differ in size, so their new places are marked too.
    mark_changed(a);
    mark_changed(b);
}

int load_layer_image(LayerRecord& record, std::string_view file_name, std::string_view command_name) {
    record.alpha_flag = 0;
    LayerImage image;
    FoundPicture found;
    // A status of 0 means a file was found and must be decoded, and it is keyed in the cache. Any
    // other non-negative status leaves the picture already in image and bypasses the cache.
    const int status = find_picture(found, image, file_name, command_name);
    if (status < 0) return -1;
    PictureCache& cache = current_engine().layers.pictures;
    const std::string key = status == 0 ? PictureCache::key_of(found.request) : std::string();
    CachedPicture picture;
    // A cache hit skips decoding and shares the cached buffer. A miss decodes the picture and
    // keeps it, so later loads with the same key share it.
    if (key.empty() || !cache.find(key, picture)) {
        if (status == 0 && decode_picture(found, image) != 0) return -1;
        picture.pixels = std::make_shared<CgBuffer>(std::move(image.buffer));
        picture.alpha_flag = image.alpha_flag;
        picture.gif_frames = std::move(image.gif_frames);
        if (!key.empty()) cache.keep(key, picture);
    }
    record.width = picture.pixels->width;
    record.height = picture.pixels->height;
    record.alpha_flag = picture.alpha_flag ? 1 : 0;
    record.gif_frames = std::move(picture.gif_frames);
    // Cached pictures are wrapped with LayerPixels::cached, so write() copies them or takes them
    // over instead of changing the cache's buffer. Uncached pictures belong to the layer alone.
    record.pixels = key.empty() ? LayerPixels(std::move(picture.pixels)) : LayerPixels::cached(std::move(picture.pixels));
    return 0;
}

}  // namespace nv
