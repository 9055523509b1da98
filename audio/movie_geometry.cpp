/*
 * Maps a movie rectangle from script coordinates to client pixels and tests whether it hides the
 * whole frame. Also scales volume to the media control's range and classifies MPEG program streams
 * by their first bytes.
 */
#include "audio/movie_geometry.h"

namespace nv {

MovieRect map_movie_rect(const MovieRect& rect, const MovieDisplay& display, int movie_method) {
    MovieDisplay d = display;
    if (movie_method == 0 && d.full_screen && d.script_width > 0 && d.script_height > 0) {
        // The media control's picture keeps the script's aspect ratio on the whole screen.
        const std::int64_t sw = d.screen_width, sh = d.screen_height;
        // Example: a 640x480 script on a 1920x1080 screen gives 480*1920/640 = 1440, taller than
        // 1080. So height becomes 1080, width becomes 1080*640/480 = 1440, and the offsets are
        // (240, 0). A 320x240 rectangle at 0,0 then maps to x 240 and width 720.
        const std::int64_t height_at_full_width = static_cast<std::int64_t>(d.script_height) * sw / d.script_width;
        std::int64_t width = sw, height = height_at_full_width;
        if (sh <= height_at_full_width) {
            height = sh;
            width = sh * d.script_width / d.script_height;
        }
        d.client_width = static_cast<int>(width);
        d.client_height = static_cast<int>(height);
        d.offset_x = static_cast<int>((sw - width) / 2);
        d.offset_y = static_cast<int>((sh - height) / 2);
    }
    MovieRect mapped;
    mapped.x = d.offset_x + rect.x;
    mapped.y = d.offset_y + rect.y;
    // Integer division truncates, so scaled sizes round toward zero.
    mapped.width = d.script_width != 0 ? rect.width * d.client_width / d.script_width : rect.width;
    mapped.height = d.script_height != 0 ? rect.height * d.client_height / d.script_height : rect.height;
    return mapped;
}

bool movie_covers_frame(const MovieRect& m, const MovieDisplay& d) {
    // Edges that meet exactly count as covering.
    return m.x <= d.offset_x && m.y <= d.offset_y && m.x + m.width >= d.offset_x + d.client_width &&
           m.y + m.height >= d.offset_y + d.client_height;
}

// 256 maps to 1000 and 128 to 500; results truncate, so 1 gives 3.
int media_control_volume(int volume) { return volume * 1000 / 256; }

int mpeg_kind(std::span<const std::uint8_t> b) {
    // 00 00 01 BA is the pack start code. In the next byte, a high nibble of 2 marks MPEG-1 and
    // top bits 01 (0x40..0x7F) mark MPEG-2.
    const bool pack_start = b.size() >= 5 && b[0] == 0x00 && b[1] == 0x00 && b[2] == 0x01 && b[3] == 0xBA;
    if (!pack_start) return 255;
    if ((b[4] >> 4) == 2) return 1;
    if (b[4] >= 0x40 && b[4] <= 0x7F) return 2;
    return 255;
}

}  // namespace nv
