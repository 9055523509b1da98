// The debug overlay: what a game's author wants to see while it runs, drawn over the frame in
// debug mode (Ctrl+F12 shows and hides it): the frame time, the area composed in the frame, every
// script thread with its script and line, and the state of the message display.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nv {

struct Engine;

// The key that shows and hides the overlay in debug mode: F12 with Ctrl held (games use F12
// alone, for screenshots say).
constexpr int debug_overlay_key = 0x7B;  // F12

// Shows or hides the overlay when `key` with `modifiers` (host modifier bits) is its key and the
// game is in debug mode; true when the key was taken.
bool toggle_debug_overlay(Engine& e, int key, int modifiers);

bool debug_overlay_shown(const Engine& e);

// The overlay's text lines for the frame that is presented now.
std::vector<std::string> debug_overlay_lines(Engine& e);

// Draws the lines on a frame of BGRA pixels: a dark panel at the top left with white text in a
// small built-in font (printable ASCII; lowercase drawn as capitals, anything else as a box).
void draw_debug_overlay(std::uint8_t* pixels, int width, int height, int stride, const std::vector<std::string>& lines);

}  // namespace nv
