// What the engine keeps of its GPU presentation between frames (one per engine).
#pragma once

namespace nv {

struct GpuPresentationState {
    bool started = false;          // the host holds a context and the filter
    bool first_start_done = false; // the environment check and capability list run once
    bool texture_due = true;       // the next frame creates the presentation texture
    int major_version = 0;         // of the graphics interface presenting; 0 when none
    int max_texture_size = 256;    // until the first start reads the real one
};

}  // namespace nv
