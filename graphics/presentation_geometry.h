// Where the GPU draws the main window's frame: the power-of-two presentation texture, the one
// quad that scales it to the output, its vertices and texture coordinates, and the centred
// whole-multiple placement for pixel-art games. Pure arithmetic, shared by the engine (which
// decides) and the hosts (which draw), and testable without a display.
#pragma once

#include <array>

#include "host/host.h"

namespace nv {

// The side of the presentation texture for a screen extent: the smallest of 256, 512, 1024,
// 2048 and 4096 that holds it, 4096 for anything larger.
int presentation_texture_extent(int extent);

// The frame lies in the top-left screen_width x screen_height texels of the texture.
struct PresentationSizes {
    int texture_width = 0;
    int texture_height = 0;
    int screen_width = 0;
    int screen_height = 0;
    int output_width = 0;   // the frame's size in a normal window
    int output_height = 0;
    int area_width = 0;     // the display area while full screen or maximized
    int area_height = 0;
};

// The quad in back-buffer pixels (top-left origin). It covers the whole texture, so the frame
// takes its top-left part: screen_width * width / texture_width pixels across.
struct QuadRect {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
};

// The quad of a frame in a normal window (scaled to the output size from the top-left corner)
// or, `in_area` (full screen or maximized), by the full-screen placement: 0 unscaled and
// centred, 1 fitted to the area's width, 2 to its height, 3 stretched; other placements give
// an empty quad.
QuadRect presentation_quad(const PresentationSizes& s, bool in_area, int placement);

// The quad for whole-multiple scaling: the largest integer factor (at least 1) at which the
// screen fits the area, centred in it (cut at the edges when even 1 does not fit).
QuadRect integer_scaled_quad(const PresentationSizes& s, int area_width, int area_height);

// The factor integer_scaled_quad uses.
int integer_scale_factor(int screen_width, int screen_height, int area_width, int area_height);

// The corners in triangle-strip order: bottom-left, bottom-right, top-left, top-right. Their
// base texture coordinates stop just short of the texture's edges (-0.00001 .. 0.99999) so that
// no corner samples the texel beyond.
std::array<host::GpuVertex, 4> quad_vertices(const QuadRect& quad);

// The filters' taps start from the texel a pixel samples: for the pixel whose top-left corner
// is at `pixel` (back-buffer pixels from the quad's edge `quad_start`, quad `quad_extent` wide)
// the texel position is the base coordinate interpolated at the pixel's corner, in texels. The
// GPU interpolates at pixel centres and subtracts half a pixel's worth; this is the value it
// then holds.
double texel_position(double pixel, double quad_start, double quad_extent, int texture_extent);

}  // namespace nv
