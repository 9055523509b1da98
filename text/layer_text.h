// Drawing a whole string into a layer in the current font slot's style.
#pragma once

#include <string_view>

namespace nv {

struct Engine;
struct TreeNode;

// Draws the Shift-JIS string character by character (a byte 0x81..0xFF starts a two-byte
// character, drawn whole) with the current slot's face, size, colours and flags, the first cell
// at (x, y), each next one the measured advance further right. Characters whose cell would
// reach outside the layer are skipped but still advance. Returns the pen's final x.
int draw_text_into_layer(Engine& e, TreeNode& layer, std::string_view text, int x, int y);

}  // namespace nv
