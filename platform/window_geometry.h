// The arithmetic of window sizes and places: sizing with a fixed aspect ratio and its limits,
// where the frame goes while full screen or maximized, and which display mode full screen
// uses. Plain functions of plain numbers.
#pragma once

#include <vector>

#include "host/host.h"

namespace nv {

struct Size {
    int width = 0;
    int height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

// Which part of the window's border the player dragged, told from the client size before and
// after: the left or right edge changes only the width, the top or bottom edge only the height,
// a corner both.
enum class SizingEdge { side, top_or_bottom, corner };
SizingEdge sizing_edge(Size before, Size after);

// The size a drag gives while the window keeps the screen's aspect ratio: a side edge sets the
// height from the width, the top or bottom edge the width from the height, both rounded to the
// nearest pixel; a corner keeps the dimension that changed more (measured in widths).
Size aspect_sizing(Size before, Size after, Size screen);

// The client sizes a window may be dragged to: at least a quarter of the smaller screen side
// high, at most what the desktop holds at the screen's ratio.
struct SizeLimits {
    Size smallest;
    Size largest;
};
SizeLimits sizing_limits(Size screen, Size desktop);

// The largest size with the screen's ratio (to the nearest pixel) that fits in `room`.
Size fit_with_ratio(Size room, Size screen);

// The client size of opcode 88's width (or height) argument: capped at the desktop's width
// (height), the other side following the screen's ratio.
Size client_size_for_width(int width, Size screen, Size desktop);
Size client_size_for_height(int height, Size screen, Size desktop);

// Where the frame is drawn while full screen (on the display mode's area) or maximized (on the
// client area), from the full-screen scaling setting: 1 fit inside, 2 cover, 3 stretch, 0
// unscaled. A maximized window always fits inside.
struct FramePlacement {
    int placement = 0;  // 0 unscaled, 1 fit to the width, 2 fit to the height, 3 stretched
    Size output;        // the size the frame is drawn at
    int offset_x = 0;   // its top-left in the area (negative when it is cut off)
    int offset_y = 0;
};
FramePlacement frame_placement(int scaling, bool full_screen, Size screen, Size area, Size desktop);

// The display mode full screen uses: the smallest of the monitor's modes with the desktop's
// shape (width x 1000 / height), at least the screen's size and at the full-screen bit depth;
// the desktop's own size when none qualifies or changing the mode is not allowed.
struct ModeChoice {
    Size size;
    bool change_mode = false;  // a mode other than the desktop's
};
ModeChoice choose_display_mode(const std::vector<host::DisplayMode>& modes, Size screen, Size desktop,
                               int bit_depth, bool change_allowed);

}  // namespace nv
