// Settings from the user configuration file and the compiled configuration.
// The readers live in engine/config_reader.cpp; these are the values the rest of the engine reads.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace nv {

enum class Renderer { software, gpu };

struct UserConfig {
    bool file_read = false;
    int movie_method = 1;          // 0 or 1; also picks the movie flag that suppresses composition
    bool allow_mmx = true;
    bool allow_sse = true;
    int max_workers = 2;           // 1 or 2
    bool fullscreen_keeps_desktop_mode = false;
    int fullscreen_scaling = 1;    // stored value 0..3
    Renderer renderer = Renderer::software;
    int quality_level = 0;
    bool smooth_scaling = true;
    bool integer_scaling = false;  // whole multiples with nearest pixels, centred (pixel art)
    bool report_caption_double_click = false;
    int script_option = 0;
    int texture_format = 0;        // 21 (32-bit ARGB) once the file was read
};

struct CompiledConfig {
    int screen_width = 640;
    int screen_height = 480;
    bool show_on_first_frame = true;
    std::array<std::uint8_t, 8> image_search_order{1, 2, 3, 4, 0, 0, 0, 0};
    std::array<std::uint8_t, 4> sound_search_order{1, 2, 0, 0};
    bool background_script_mode = false;
    bool debug_mode = false;
    bool sound_enabled = true;
    bool resizable = false;
    bool framed = true;
    std::string title = " ";       // Shift-JIS
    int texture_width_limit = 0;   // 0 until derived from the screen size
    int texture_height_limit = 0;
};

}  // namespace nv
