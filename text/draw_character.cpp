/*
 * Renders one character once and copies the glyph into the target buffer, either at one position
 * or, with an edge, at nine positions around it. slot_style turns a font slot into the style used
 * for those copies. The measured advance is returned even when no copy is made.
 */
#include "text/draw_character.h"

#include "text/font_state.h"
#include "text/glyph_render.h"
#include "text/text_target.h"

namespace nv {

GlyphStyle slot_style(const FontSlot& slot) {
    GlyphStyle s;
    s.colour1 = slot.colour1;
    s.colour2 = slot.colour2;
    s.size = slot.size;
    s.height = slot.height;
    s.bold = slot.bold;
    s.antialias = slot.antialias;
    s.blend = slot.blend;
    return s;
}

int draw_character(Engine& e, std::string_view character, const GlyphStyle& style, int edge, int x, int y,
                   const TextTarget& target) {
    const GlyphMeasure m = render_character(e, character, style.size, style.height, style.bold, style.antialias);
    if (m.glyph == nullptr || !target.usable()) return m.width;  // nothing rendered to copy
    // The alpha flag is set before copying, whether or not any copy lands.
    if (target.alpha_flag != nullptr) *target.alpha_flag = 1;
    bool drawn = false;
    if (edge <= 0) {
        drawn = copy_glyph(*m.glyph, style, x, y, *target.buffer);
    } else {
        for (int dx : {edge, 0, -edge}) {
            for (int dy : {-edge, 0, edge}) drawn |= copy_glyph(*m.glyph, style, x + dx, y + dy, *target.buffer);
        }
    }
    // The target is marked changed only if at least one copy drew pixels.
    if (drawn) mark_target_changed(target);
    return m.width;
}

}  // namespace nv
