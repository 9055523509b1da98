/*
 * Draws a Shift-JIS string into a layer one character at a time. The current slot's style is taken
 * once, and x advances by each character's returned width. A node without a layer record leaves x
 * unchanged.
 */
#include "text/layer_text.h"

#include "engine/engine.h"
#include "graphics/layer_record.h"
#include "host/encoding.h"
#include "text/draw_character.h"
#include "text/font_list.h"
#include "text/text_target.h"

namespace nv {

int draw_text_into_layer(Engine& e, TreeNode& layer, std::string_view text, int x, int y) {
    LayerRecord* record = layer_of(layer);
    if (record == nullptr) return x;
    const TextTarget target{record->has_pixels() ? &record->pixels.write() : nullptr, &record->alpha_flag, &layer};
    const GlyphStyle style = slot_style(text_state(e).current());
    for (std::size_t i = 0; i < text.size() && !e.quit_request;) {
        // A lead byte with nothing after it is drawn as a one-byte character.
        const std::size_t length = host::is_sjis_lead(static_cast<std::uint8_t>(text[i])) && i + 1 < text.size() ? 2 : 1;
        x += draw_character(e, text.substr(i, length), style, 0, x, y, target);
        i += length;
    }
    return x;
}

}  // namespace nv
