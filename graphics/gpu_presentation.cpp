/*
 * Runs the main window's GPU presentation through the host. `start` asks the host to begin with
 * the filter chosen from the quality level and integer scaling, then records the started state in
 * the engine's GpuPresentationState. `present_gpu_frame` handles a pending device reset first,
 * then works out the texture and quad sizes and hands one frame to the host. A failed start or
 * reset switches the settings to software drawing through `leave_gpu_path`.
 */
#include "graphics/gpu_presentation.h"

#include "engine/engine.h"
#include "engine/error_report.h"
#include "engine/error_texts.h"
#include "graphics/cg_buffer.h"
#include "graphics/presentation_geometry.h"

namespace nv {

namespace {

// Told once, at the first start, when the machine cannot run the filters at all.
void show_environment_check() {
    message_box(sjis(u8"環境チェック"),
                sjis(u8"OpenGL 3.3 / OpenGL ES 2.0 のフラグメントシェーダが使える\r\n"
                     u8"描画環境が見つかりません。\r\n"
                     u8"ビデオドライバ (Mesa など) が入っていない可能性があります。\r\n\r\n"
                     u8"設定プログラムでゲーム画面の描画方法の項目を\r\n"
                     u8"【 CPU(バイリニア) 】にセットして\r\n"
                     u8"起動し直していただければ動作いたします。"));
}

// `first` limits the environment-check box, the texture size limit and the capability trace to the
// first start; each failure case returns 1 and leaves `started` false.
int start(Engine& e, bool first) {
    GpuPresentationState& g = e.gpu;
    host::GpuStartInfo info;
    const host::GpuStart result =
        e.host.start_gpu_presentation(gpu_filter_for(e.user_config.quality_level, e.user_config.integer_scaling), info);
    switch (result) {
    case host::GpuStart::started: break;
    case host::GpuStart::unavailable: return 1;
    case host::GpuStart::no_shader_context:
        if (first) show_environment_check();
        return 1;
    case host::GpuStart::shader_refused:
        message_box("", sjis(u8"[エラー] Shader Init Error."));
        return 1;
    }
    g.started = true;
    // Every successful start, including one after a reset, makes the next presented frame create a
    // new texture.
    g.texture_due = true;
    g.major_version = info.major_version;
    if (first) {
        if (info.max_texture_size > 0) g.max_texture_size = info.max_texture_size;
        for (const std::string& line : info.capabilities) e.host.trace(line);
    }
    return 0;
}

}  // namespace

// Integer scaling takes precedence over the quality level. Otherwise only level 2 gives the
// sharpened bilinear filter, and any other level, such as 0, gives bicubic.
host::GpuFilter gpu_filter_for(int quality_level, bool integer_scaling) {
    if (integer_scaling) return host::GpuFilter::nearest;
    return quality_level == 2 ? host::GpuFilter::sharpened_bilinear : host::GpuFilter::bicubic;
}

int start_gpu_presentation(Engine& e) {
    // The flag is set before starting, so a failed first start still counts and the environment
    // check is shown at most once.
    const bool first = !e.gpu.first_start_done;
    e.gpu.first_start_done = true;
    return start(e, first);
}

void start_gpu_or_fall_back(Engine& e) {
    if (e.user_config.renderer != Renderer::gpu || start_gpu_presentation(e) == 0) return;
    leave_gpu_path(e);
    e.host.trace("gpu: cannot present through the GPU, drawing in software");
    message_box("", sjis(u8"GPU描画が出来ませんでした。CPU描画に移行します。"));
}

void release_gpu_presentation(Engine& e) {
    e.host.release_gpu_presentation();
    e.gpu.started = false;
}

void leave_gpu_path(Engine& e) {
    e.user_config.renderer = Renderer::software;
    e.user_config.quality_level = 0;
    e.user_config.smooth_scaling = true;
    e.gpu.major_version = 0;
}

int reset_gpu_presentation(Engine& e) {
    release_gpu_presentation(e);
    // A restart passes `first` as false: no environment-check box, and the texture size limit read
    // at the first start is kept.
    if (start(e, false) != 0) {
        // Releasing again after the failed start frees the window for software drawing.
        release_gpu_presentation(e);
        leave_gpu_path(e);
        message_box("", sjis(u8"GPU描画が出来ませんでした。CPU描画に移行します。"));
        return -1;
    }
    e.host.trace("DeviceReset End.");
    return 0;
}

int present_gpu_frame(Engine& e, const WindowRecord& w, const CgBuffer& frame) {
    GpuPresentationState& g = e.gpu;
    if (!g.started || frame.pixels.empty()) return 0;
    // A reset asked for by the window system (another monitor, the window-size reset command,
    // maximize) makes everything anew before this frame.
    if (e.display.device_reset_request) {
        // The request is cleared before resetting, so a failed reset is not retried on every
        // frame. That failure returns 0 because the renderer has already been switched to
        // software.
        e.display.device_reset_request = false;
        if (reset_gpu_presentation(e) != 0) return 0;
    }
    PresentationSizes sizes;
    // A configured limit replaces the computed extent, but only while it still holds the frame.
    // For example, a width limit of 1024 with a 1280-wide frame falls back to
    // `presentation_texture_extent(1280)`.
    sizes.texture_width = e.config.texture_width_limit > 0 ? e.config.texture_width_limit
                                                           : presentation_texture_extent(frame.width);
    sizes.texture_height = e.config.texture_height_limit > 0 ? e.config.texture_height_limit
                                                             : presentation_texture_extent(frame.height);
    // A frame larger than the texture (a screen resized beyond it) gets a texture that holds it.
    if (sizes.texture_width < frame.width) sizes.texture_width = presentation_texture_extent(frame.width);
    if (sizes.texture_height < frame.height) sizes.texture_height = presentation_texture_extent(frame.height);
    sizes.screen_width = frame.width;
    sizes.screen_height = frame.height;
    sizes.output_width = w.client_width;
    sizes.output_height = w.client_height;
    sizes.area_width = e.display.display_width;
    sizes.area_height = e.display.display_height;
    const bool in_area = e.display.full_screen || w.maximized;

    QuadRect quad;
    if (e.user_config.integer_scaling) {
        // Full screen or maximized, the whole multiples fit the display area; otherwise they fit
        // the client area.
        quad = in_area ? integer_scaled_quad(sizes, sizes.area_width, sizes.area_height)
                       : integer_scaled_quad(sizes, w.client_width, w.client_height);
    } else {
        quad = presentation_quad(sizes, in_area, e.display.placement);
    }

    host::GpuFrame out;
    out.frame = host::FrameView{frame.pixels.data(), frame.width, frame.height, static_cast<int>(frame.pitch())};
    out.texture_width = sizes.texture_width;
    out.texture_height = sizes.texture_height;
    out.filter = gpu_filter_for(e.user_config.quality_level, e.user_config.integer_scaling);
    out.quad = quad_vertices(quad);
    out.create_texture = g.texture_due;
    // The texture is created only on the first frame after a start; later frames reuse it.
    g.texture_due = false;
    // While a movie plays over the window the frame is kept but not drawn, so the window keeps
    // what it shows.
    out.draw = !e.movie_flag_b;
    // Any host result other than shown is reported as -1, and the caller then leaves the GPU path.
    return e.host.present_gpu_frame(out) == host::GpuPresent::shown ? 0 : -1;
}

}  // namespace nv
