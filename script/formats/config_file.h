// The compiled configuration nvbin\nvcfg.vbn: the project's fixed settings. Written by the
// compiler from the project settings file, read by the engine at start-up.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace nv {

struct ConfigFile {
    std::uint32_t screen_width = 640;   // 0 and 0: the desktop size
    std::uint32_t screen_height = 480;
    std::uint32_t show_on_first_frame = 1;
    std::array<std::uint8_t, 8> image_search_order{1, 2, 3, 4, 0, 0, 0, 0};  // 1 png 2 bmp 3 jpg 4 gif
    std::array<std::uint8_t, 4> sound_search_order{1, 2, 0, 0};              // 1 ogg 2 wav
    std::uint32_t background_script_mode = 0;
    std::uint32_t debug_mode = 0;
    std::uint32_t sound_enabled = 1;
    std::uint32_t resizable = 0;
    std::uint32_t framed = 1;
    std::string title;  // Shift-JIS, at most 128 bytes are accepted by the engine
};

namespace config_offsets {
constexpr std::size_t screen_width = 16, screen_height = 20, show_on_first_frame = 24;
constexpr std::size_t image_search_order = 28, sound_search_order = 36;
constexpr std::size_t background_script_mode = 40, debug_mode = 44, sound_enabled = 48;
constexpr std::size_t resizable = 52, framed = 56, title_length = 64, title = 66;
}  // namespace config_offsets

constexpr std::size_t max_title_bytes = 128;

std::vector<std::uint8_t> write_config_file(const ConfigFile& config);
// False when the file ends before the title's end or goes on after it.
bool read_config_file(std::span<const std::uint8_t> data, ConfigFile& config);

}  // namespace nv
