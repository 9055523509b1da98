// Start-up, composition and presentation entry points of the graphics subsystem.
#include <algorithm>
#include <cstring>

#include "devtools/debug_overlay.h"
#include "engine/engine.h"
#include "engine/subsystems.h"
#include "graphics/composition.h"
#include "graphics/frame_scaling.h"
#include "graphics/gpu_presentation.h"
#include "graphics/layer_tree.h"
#include "graphics/presentation_geometry.h"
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
void paint_black(Engine& e, int window, const WindowRecord& w) {
    const bool main_area = window == 0 && (e.display.full_screen || w.maximized);
    const int width = main_area ? e.display.display_width : w.client_width;
    const int height = main_area ? e.display.display_height : w.client_height;
    if (width <= 0 || height <= 0) return;
    std::vector<std::uint8_t>& buffer = presentation_buffer(e, width, height);
    std::memset(buffer.data(), 0, 4 * static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    e.host.present(window, host::FrameView{buffer.data(), width, height, width * 4}, 0, 0);
}

// The frame scaled to the output size in the presentation buffer.
host::FrameView scaled(Engine& e, const CgBuffer& frame, int width, int height, bool bilinear) {
    std::vector<std::uint8_t>& buffer = presentation_buffer(e, width, height);
    const std::size_t pitch = 4 * static_cast<std::size_t>(width);
    if (bilinear) scale_bilinear(e.layers.workers, e.graphics.routines.slots.cross_fade, frame, buffer.data(), width, height, pitch);
    else scale_nearest(e.layers.workers, frame, buffer.data(), width, height, pitch);
    return host::FrameView{buffer.data(), width, height, static_cast<int>(pitch)};
}

host::FrameView whole(const CgBuffer& frame) {
    return host::FrameView{frame.pixels.data(), frame.width, frame.height, static_cast<int>(frame.pitch())};
}

// The engine's open menus are drawn over the frame where there are any.
void show_main(Engine& e, const host::FrameView& frame, int x, int y) {
    if (menus_open(e)) present_with_menus(e, frame, x, y);
    else e.host.present(0, frame, x, y);
}

// Whole multiples of the frame, nearest pixels, centred in the area the window gives it.
void present_integer_scaled(Engine& e, const CgBuffer& frame, int area_width, int area_height) {
    const int k = integer_scale_factor(frame.width, frame.height, area_width, area_height);
    const int x = (area_width - frame.width * k) / 2, y = (area_height - frame.height * k) / 2;
    if (k == 1) {
        show_main(e, whole(frame), x, y);
        return;
    }
    const int width = frame.width * k, height = frame.height * k;
    std::vector<std::uint8_t>& buffer = presentation_buffer(e, width, height);
    scale_whole_multiple(frame, k, buffer.data(), 4 * static_cast<std::size_t>(width));
    show_main(e, host::FrameView{buffer.data(), width, height, width * 4}, x, y);
}

// The frame through the GPU. When that fails the engine draws in software from now on; the
// frame that failed is not drawn.
void present_through_gpu(Engine& e, const WindowRecord& w, const CgBuffer& frame) {
    if (present_gpu_frame(e, w, frame) == 0) return;
    release_gpu_presentation(e);
    leave_gpu_path(e);
    e.host.trace("gpu: presentation failed, drawing in software from now on");
}

// The main window shows its folder at the output size: in a window the buffer itself when the
// sizes agree, else a scaled copy; full screen or maximized, at the place the display gives it.
void present_main_window(Engine& e, const WindowRecord& w, const LayerRecord& folder, bool whole_frame) {
    if (e.quit_request || !folder.has_pixels()) return;
    const bool overlay = debug_overlay_shown(e);
    const LayerRect& u = folder.update_rect;
    if (!whole_frame && !overlay && (u.x1 - u.x0 + 1 <= 0 || u.y1 - u.y0 + 1 <= 0)) return;
    const int out_width = w.client_width;
    const int out_height = w.client_height;
    if (out_width <= 0 || out_height <= 0) return;
    const CgBuffer& frame = *folder.pixels;
    if (e.user_config.renderer == Renderer::gpu) {
        present_through_gpu(e, w, frame);
        return;
    }
    const bool in_area = e.display.full_screen || w.maximized;
    if (e.user_config.integer_scaling) {
        if (in_area) present_integer_scaled(e, frame, e.display.display_width, e.display.display_height);
        else present_integer_scaled(e, frame, out_width, out_height);
        return;
    }
    const bool smooth = e.user_config.smooth_scaling;
    if (overlay) {
        // The overlay is drawn on a copy: the frame itself stays the game's picture.
        const bool full = e.display.full_screen || w.maximized;
        host::FrameView view = scaled(e, frame, out_width, out_height, smooth || w.maximized);
        draw_debug_overlay(const_cast<std::uint8_t*>(view.pixels), view.width, view.height, view.stride,
                           debug_overlay_lines(e));
        show_main(e, view, full ? e.display.offset_x : 0, full ? e.display.offset_y : 0);
        return;
    }
    if (!in_area) {
        if (frame.width == out_width && frame.height == out_height) {
            show_main(e, whole(frame), static_cast<int>(folder.x), static_cast<int>(folder.y));
        } else {
            show_main(e, scaled(e, frame, out_width, out_height, smooth), 0, 0);
        }
        return;
    }
    const int x = e.display.offset_x, y = e.display.offset_y;
    const int scaling = e.user_config.fullscreen_scaling;
    if (e.display.full_screen && scaling == 0) {
        // Unscaled: the buffer as it is, or shrunk when the screen does not fit the desktop.
        if (frame.width == out_width && frame.height == out_height) show_main(e, whole(frame), x, y);
        else show_main(e, scaled(e, frame, out_width, out_height, false), x, y);
        return;
    }
    show_main(e, scaled(e, frame, out_width, out_height, smooth || w.maximized), x, y);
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
            if (w.created) paint_black(e, window, w);
        }
        return true;
    }
    if (!folder->changed && !(window == 0 && debug_overlay_shown(e))) return true;
    w.has_content = true;
    if (window == 0) {
        present_main_window(e, w, *folder, false);
    } else if (!e.quit_request && folder->has_pixels()) {
        // Sub windows show their folder 1:1 at its place.
        e.host.present(window, whole(*folder->pixels), static_cast<int>(folder->x), static_cast<int>(folder->y));
    }
    return true;
}

void present_main_window_again(Engine& e) {
    const WindowRecord& w = e.windows[0];
    const LayerRecord* folder = shown_folder(w);
    if (folder != nullptr) present_main_window(e, w, *folder, true);
}

// Before present_window: whether presenting changes what the window shows (its folder changed,
// or it goes black because its folder is hidden).
bool window_picture_changes(const Engine& e, int window) {
    const WindowRecord& w = e.windows[static_cast<std::size_t>(window)];
    const LayerRecord* folder = shown_folder(w);
    if (folder != nullptr && window == 0 && debug_overlay_shown(e)) return true;  // its numbers change
    return folder != nullptr ? folder->changed : w.has_content;
}

void reset_change_rectangles(Engine& e) {
    if (e.trees.layers) reset_layer_changes(*e.trees.layers);
}

}  // namespace nv
