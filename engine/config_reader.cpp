// Reading the user configuration and the compiled configuration.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "engine/engine.h"
#include "engine/subsystems.h"
#include "graphics/presentation_geometry.h"
#include "script/compiled_file.h"
#include "script/formats/config_file.h"

namespace nv {

namespace {

constexpr std::size_t user_value_count = 32;
constexpr int texture_format_argb32 = 21;

std::uint32_t read_u32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

void apply_drawing_method(UserConfig& c, std::uint32_t method) {
    struct Method {
        Renderer renderer;
        int quality;
        bool smooth;
    };
    static constexpr Method methods[] = {
        {Renderer::gpu, 3, true},
        {Renderer::gpu, 2, true},
        {Renderer::software, 1, true},
        {Renderer::software, 0, false},
    };
    if (method >= std::size(methods)) return;
    c.renderer = methods[method].renderer;
    c.quality_level = methods[method].quality;
    c.smooth_scaling = methods[method].smooth;
}

}  // namespace

void read_user_configuration(Engine& e) {
    const std::string path = e.process.program_folder + "nvcfg.dat";
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return;
    std::uint8_t bytes[user_value_count * 4] = {};
    std::fread(bytes, 1, sizeof bytes, file);  // a shorter file leaves the rest at 0
    std::fclose(file);
    std::uint32_t v[user_value_count];
    for (std::size_t i = 0; i < user_value_count; ++i) v[i] = read_u32(bytes + 4 * i);

    UserConfig& c = e.user_config;
    if (v[0] <= 1) c.movie_method = static_cast<int>(v[0]);
    if (v[2] <= 1) c.allow_mmx = v[2] != 0;
    if (v[3] <= 1) c.allow_sse = v[3] != 0;
    c.max_workers = v[4] == 0 ? 1 : 2;
    // Index 5 chose a display-mode path this engine does not have; it is ignored.
    if (v[6] <= 1) c.fullscreen_keeps_desktop_mode = v[6] != 0;
    static constexpr int scaling_modes[] = {1, 2, 3, 0};
    if (v[7] <= 3) c.fullscreen_scaling = scaling_modes[v[7]];
    apply_drawing_method(c, v[8]);
    if (v[9] <= 1) c.report_caption_double_click = v[9] != 0;
    if (v[10] <= 1) c.script_option = static_cast<int>(v[10]);
    // Index 16 is this engine's own: 1 shows the frame at whole multiples of its size with
    // nearest pixels, centred, whichever drawing method is chosen.
    if (v[16] <= 1) c.integer_scaling = v[16] != 0;
    // Index 13 asked for 16-bit textures, which are never used.
    c.texture_format = texture_format_argb32;
    c.file_read = true;
}

int read_compiled_configuration(Engine& e) {
    std::vector<std::uint8_t> data;
    if (read_compiled_file(compiled_names::configuration, true, data) != 0) return -1;
    if (data.size() < config_offsets::title) {
        report_damaged_compiled_file(compiled_names::configuration);
        return -1;
    }
    ConfigFile file;
    const bool whole = read_config_file(data, file);
    const std::size_t title_length = data[config_offsets::title_length] | (data[config_offsets::title_length + 1] << 8);
    const std::uint32_t width = file.screen_width;
    const std::uint32_t height = file.screen_height;
    if ((width != 0 || height != 0) && (width < 128 || width > 8192 || height < 16 || height > 8192)) {
        report_error_plain(901020, true);
        return -1;
    }
    if (file.background_script_mode > 1) {
        report_error_plain(901020, true);
        return -1;
    }
    if (title_length > max_title_bytes) {
        report_error_plain(901000, true);
        return -1;
    }
    if (!whole) {
        // The title runs past the end of the file, or bytes follow it.
        report_damaged_compiled_file(compiled_names::configuration);
        return -1;
    }

    CompiledConfig& c = e.config;
    c.screen_width = static_cast<int>(width);
    c.screen_height = static_cast<int>(height);
    c.show_on_first_frame = file.show_on_first_frame != 0;
    c.image_search_order = file.image_search_order;
    c.sound_search_order = file.sound_search_order;
    c.background_script_mode = file.background_script_mode != 0;
    c.debug_mode = file.debug_mode != 0;
    c.sound_enabled = file.sound_enabled != 0;
    c.resizable = file.resizable != 0;
    c.framed = file.framed != 0;
    c.title = file.title.empty() ? std::string(" ") : file.title;

    WindowRecord& w = e.windows[0];
    w.screen_width = c.screen_width;
    w.screen_height = c.screen_height;
    if (width == 0 && height == 0) {
        w.screen_width = e.process.desktop_width;
        w.screen_height = e.process.desktop_height;
    }
    w.show_on_first_frame = c.show_on_first_frame;
    w.title = c.title;

    // From the size the window really gets, so a desktop-sized screen gets large enough textures.
    if (c.texture_width_limit == 0) c.texture_width_limit = presentation_texture_extent(w.screen_width);
    if (c.texture_height_limit == 0) c.texture_height_limit = presentation_texture_extent(w.screen_height);
    return 0;
}

}  // namespace nv
