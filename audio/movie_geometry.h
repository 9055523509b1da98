// The arithmetic of the video commands, kept apart from the player so that tests reach it
// directly: where a movie lands in the main window, its volume in the two players' units, and
// the MPEG kind of a file's first bytes.
#pragma once

#include <cstdint>
#include <span>

namespace nv {

struct MovieRect {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;

    bool operator==(const MovieRect&) const = default;
};

// What the mapping needs to know of the main window's current display.
struct MovieDisplay {
    int offset_x = 0;        // where the frame starts in the client area (full screen, maximized)
    int offset_y = 0;
    int client_width = 0;    // the size the frame is drawn at
    int client_height = 0;
    int script_width = 0;    // the game screen's size
    int script_height = 0;
    bool full_screen = false;
    int screen_width = 0;    // the full-screen display mode's size
    int screen_height = 0;
};

// A rectangle in script coordinates as client pixels: moved by the offsets, its size scaled
// from the script size to the client size (a script size of 0 leaves that side unscaled).
// Movie method 0 (the media control) in full screen maps into the largest rectangle of the
// script's aspect ratio that fits the screen, centred, instead of the frame's area.
MovieRect map_movie_rect(const MovieRect& rect, const MovieDisplay& display, int movie_method);

// True when the mapped rectangle hides the whole frame, so that composing it is wasted.
bool movie_covers_frame(const MovieRect& mapped, const MovieDisplay& display);

// Volume 0..256 as the media control's volume command value (0..1000).
int media_control_volume(int volume);

// The MPEG kind of a file from its first bytes: 1 for an MPEG-1 program stream, 2 for MPEG-2,
// 255 for anything else (0, a file that cannot be opened, is the caller's).
int mpeg_kind(std::span<const std::uint8_t> first_bytes);

}  // namespace nv
