// Start-up, composition and presentation entry points of the graphics subsystem.
#include <algorithm>

#include "engine/engine.h"
#include "engine/subsystems.h"
#include "graphics/layer_tree.h"
#include "host/host.h"

namespace nv {

void create_worker_pool(Engine&) {}
void stop_worker_pool(Engine&) {}

bool compose_window(Engine&, int) { return false; }

bool present_window(Engine& e, int window) {
    WindowRecord& w = e.windows[static_cast<std::size_t>(window)];
    if (window != 0 || !w.created || w.has_content) return true;
    // Nothing is composed yet: the window is painted black once.
    w.has_content = true;
    const std::size_t stride = static_cast<std::size_t>(w.client_width) * 4;
    const std::size_t needed = stride * static_cast<std::size_t>(w.client_height);
    if (e.client_work_buffer.size() < needed) e.client_work_buffer.assign(needed, 0);
    host::FrameView frame{e.client_work_buffer.data(), w.client_width, w.client_height,
                          static_cast<int>(stride)};
    e.host.present(frame);
    return true;
}

void reset_change_rectangles(Engine& e) {
    if (e.trees.layers) reset_layer_changes(*e.trees.layers);
}

}  // namespace nv
