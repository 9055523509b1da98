// The main window's frame shown through the GPU: started with the engine when the drawing method
// asks for it, one upload and one filtered quad per presented frame, restarted on a device reset
// request, and left for good for software drawing when it fails.
#pragma once

#include "graphics/gpu_presentation_state.h"
#include "host/host.h"

namespace nv {

struct Engine;
struct CgBuffer;
struct WindowRecord;

// Starts the GPU path: 0 on success, 1 when it cannot be used (the caller falls back to software
// drawing). Failures that the player should understand are shown here.
int start_gpu_presentation(Engine& e);

// Start-up: the GPU path when the drawing method asks for it, else (or when it cannot start)
// software drawing with smooth scaling, with the message that says so.
void start_gpu_or_fall_back(Engine& e);

// Uploads and draws the main window's frame. 0 when shown (or when nothing needs to be drawn),
// -1 when the GPU path failed and must be left.
int present_gpu_frame(Engine& e, const WindowRecord& w, const CgBuffer& frame);

// Release and a new start, after a request of the window system. -1 when the new start failed:
// the engine then draws in software from now on, and the player has been told.
int reset_gpu_presentation(Engine& e);

// Frees the host's GPU objects (shutdown, and after a failure, so software drawing can use the
// window again).
void release_gpu_presentation(Engine& e);

// Software drawing from now on, with smooth scaling; nothing is released here.
void leave_gpu_path(Engine& e);

// The filter the settings ask for: whole multiples with nearest texels when integer scaling is
// chosen, else the drawing method's.
host::GpuFilter gpu_filter_for(int quality_level, bool integer_scaling);

}  // namespace nv
