// Start-up, composition and presentation entry points of the graphics subsystem.
#include <algorithm>
#include <cstring>

#include "engine/engine.h"
#include "engine/subsystems.h"
#include "graphics/composition.h"
#include "graphics/frame_scaling.h"
#include "graphics/layer_tree.h"
#include "graphics/worker_pool.h"
#include "host/host.h"

namespace nv {

namespace {

LayerRecord* shown_folder(const WindowRecord& w) {
    if (!w.created || w.display_folder == nullptr) return nullptr;
    LayerRecord* r = layer_of(*w.display_folder);
    return r != nullptr && r->visible ? r : nullptr;
}

std::vector<std::uint8_t>& presentation_buffer(Engine& e, int width, int height) {
    const std::size_t bytes = 4 * static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (e.layers.presentation_buffer.size() < bytes) e.layers.presentation_buffer.resize(bytes);
    return e.layers.presentation_buffer;
}

// A window whose folder is gone or hidden shows black.
void paint_black(Engine& e, const WindowRecord& w) {
    if (w.client_width <= 0 || w.client_height <= 0) return;
    std::vector<std::uint8_t>& buffer = presentation_buffer(e, w.client_width, w.client_height);
    std::memset(buffer.data(), 0, 4 * static_cast<std::size_t>(w.client_width) * static_cast<std::size_t>(w.client_height));
    e.host.present(host::FrameView{buffer.data(), w.client_width, w.client_height, w.client_width * 4});
}

// The main window shows its folder at the client size: the buffer itself when the sizes agree,
// else a scaled copy.
void present_main_window(Engine& e, const WindowRecord& w, const LayerRecord& folder) {
    if (e.quit_request || !folder.has_pixels()) return;
    const LayerRect& u = folder.update_rect;
    if (u.x1 - u.x0 + 1 <= 0 || u.y1 - u.y0 + 1 <= 0) return;
    const int out_width = w.client_width;
    const int out_height = w.client_height;
    if (out_width <= 0 || out_height <= 0) return;
    const CgBuffer& frame = *folder.pixels;
    if (frame.width == out_width && frame.height == out_height) {
        e.host.present(host::FrameView{frame.pixels.data(), frame.width, frame.height, static_cast<int>(frame.pitch())});
        return;
    }
    std::vector<std::uint8_t>& buffer = presentation_buffer(e, out_width, out_height);
    const std::size_t pitch = 4 * static_cast<std::size_t>(out_width);
    if (e.user_config.smooth_scaling) scale_bilinear(e.layers.workers, frame, buffer.data(), out_width, out_height, pitch);
    else scale_nearest(e.layers.workers, frame, buffer.data(), out_width, out_height, pitch);
    e.host.present(host::FrameView{buffer.data(), out_width, out_height, static_cast<int>(pitch)});
}

}  // namespace

void create_worker_pool(Engine& e) {
    e.layers.workers = std::make_unique<WorkerPool>(std::clamp(e.process.worker_count, 1, max_composition_workers));
}

void stop_worker_pool(Engine& e) { e.layers.workers.reset(); }

bool compose_window(Engine& e, int window) {
    WindowRecord& w = e.windows[static_cast<std::size_t>(window)];
    LayerRecord* folder = shown_folder(w);
    if (folder == nullptr) return false;
    w.has_content = true;
    return folder->changed && compose_folder(e, *w.display_folder, false) != 0;
}

bool present_window(Engine& e, int window) {
    WindowRecord& w = e.windows[static_cast<std::size_t>(window)];
    const LayerRecord* folder = shown_folder(w);
    if (folder == nullptr) {
        if (w.has_content) {
            w.has_content = false;
            // Only the main window reaches the host; the sub windows have no host window yet.
            if (window == 0) paint_black(e, w);
        }
        return true;
    }
    if (!folder->changed) return true;
    w.has_content = true;
    if (window == 0) present_main_window(e, w, *folder);
    return true;
}

// Before present_window: whether presenting changes what the window shows (its folder changed,
// or it goes black because its folder is hidden).
bool window_picture_changes(const Engine& e, int window) {
    const WindowRecord& w = e.windows[static_cast<std::size_t>(window)];
    const LayerRecord* folder = shown_folder(w);
    return folder != nullptr ? folder->changed : w.has_content;
}

void reset_change_rectangles(Engine& e) {
    if (e.trees.layers) reset_layer_changes(*e.trees.layers);
}

}  // namespace nv
