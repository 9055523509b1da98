// Drawing one character into a layer: render once, copy once or, with an edge, nine times.
#pragma once

#include <string_view>

#include "text/glyph_copy.h"

namespace nv {

struct Engine;
struct FontSlot;
struct TextTarget;

// A font slot's settings as a glyph style, for drawing strings in the slot's style.
GlyphStyle slot_style(const FontSlot& slot);

// Draws the character (one or two Shift-JIS bytes) in the current slot's face with its cell at
// (x, y); with edge f > 0 the glyph is copied at every (x + dx, y + dy) for dx, dy in {f, 0, -f}.
// Returns the measured advance, also when nothing could be drawn.
int draw_character(Engine& e, std::string_view character, const GlyphStyle& style, int edge, int x, int y,
                   const TextTarget& target);

}  // namespace nv
