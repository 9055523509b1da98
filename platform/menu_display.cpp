/*
 * Draws and tracks the engine's own menus: the menu bar of set menu_bar_set and popup menus, laid
 * out with a system font or, failing that, a fixed-width estimate. Open menus form a stack in
 * e.menus.tracking, level 0 first, each deeper level a submenu of the item highlighted above it.
 * Event and request handling only change that state and set needs_drawing flags;
 * menu_tracking_step later draws the bar and presents the main window again with the menus over
 * the frame. handle_menu_event, menu_tracking_step and run_requested_popup_menu each take
 * e.engine_lock. Closing the menus reports a command, or 0, through note_menu_command.
 */
#include "platform/menu_display.h"

#include <algorithm>
#include <mutex>

#include "engine/engine.h"
#include "engine/subsystems.h"
#include "graphics/layer_record.h"
#include "graphics/layer_tree.h"
#include "host/dialogs/dialog_font.h"
#include "host/host.h"
#include "host/virtual_keys.h"
#include "platform/windows.h"

namespace nv {

namespace {

// The look of the system's menus: a light face, a thin grey border, a pale blue highlight.
namespace look {
constexpr std::uint32_t face = 0xF2F2F2;
constexpr std::uint32_t border = 0x979797;
constexpr std::uint32_t text = 0x000000;
constexpr std::uint32_t greyed_text = 0x6D6D6D;
constexpr std::uint32_t highlight = 0xCCE8FF;
constexpr std::uint32_t highlight_border = 0x99D1FF;
constexpr std::uint32_t separator = 0xD7D7D7;
constexpr std::uint32_t bar_face = 0xFFFFFF;
constexpr std::uint32_t bar_hot = 0xE5F3FF;
constexpr std::uint32_t bar_hot_border = 0xCCE8FF;
constexpr int text_height = 12;      // pixels: the bar's 20 rows hold a line of it
constexpr int frame = 3;             // border and padding around the items
constexpr int mark_column = 22;      // left of the text: the check mark
constexpr int arrow_column = 22;     // right of the text: the submenu arrow
constexpr int separator_height = 7;
constexpr int bar_padding = 7;       // left and right of a bar item's caption
constexpr int overlap = 3;           // a submenu overlaps its parent by this much
}  // namespace look

// The font is tried once: font_tried stays set after a failure, so a missing rasteriser or font is
// not looked for again and this returns null. Callers then measure with estimates, and draw_text
// draws nothing.
host::DialogFont* menu_font(Engine& e) {
    MenuState& m = e.menus;
    if (!m.font_tried) {
        m.font_tried = true;
        if (e.text.rasteriser == nullptr) e.text.rasteriser = host::make_system_font_rasteriser();
        if (e.text.rasteriser != nullptr) m.font = host::DialogFont::open(*e.text.rasteriser, look::text_height);
    }
    return m.font.get();
}

int text_width(host::DialogFont* font, std::string_view text) {
    // Without a font each byte is taken as half the text height wide: "File" measures 4 * 12 / 2 =
    // 24 pixels.
    return font != nullptr ? font->width(text) : static_cast<int>(text.size()) * look::text_height / 2;
}

// Three pixels above and below the line: 12 + 6 = 18 rows per item without a font.
int item_height(host::DialogFont* font) { return (font != nullptr ? font->line_height() : look::text_height) + 6; }

void draw_text(host::Canvas& canvas, host::DialogFont* font, int x, int y, std::string_view text, std::uint32_t colour,
               const host::Rect& clip) {
    if (font != nullptr) font->draw(canvas, x, y, text, colour, clip);
}

// A check mark: two strokes two pixels thick, in a box of `side` pixels.
void draw_check(host::Canvas& canvas, int x, int y, int side, std::uint32_t colour) {
    const host::Rect clip{x, y, side, side};
    const int s = side;
    for (int i = 0; i <= s / 3; ++i) {
        canvas.fill(host::Rect{x + s / 6 + i, y + s / 2 + i - 1, 1, 3}.intersection(clip), colour);
    }
    for (int i = 0; i <= s / 2; ++i) {
        canvas.fill(host::Rect{x + s / 6 + s / 3 + i, y + s / 2 + s / 3 - i - 1, 1, 3}.intersection(clip), colour);
    }
}

// A small triangle pointing right.
void draw_arrow(host::Canvas& canvas, int x, int y, int height, std::uint32_t colour) {
    for (int i = 0; i < height / 2; ++i) {
        canvas.fill(host::Rect{x, y + i, i + 1, 1}, colour);
        canvas.fill(host::Rect{x, y + height - 1 - i, i + 1, 1}, colour);
    }
    // Each pass adds one row at the top and one at the bottom, each a pixel longer than the last;
    // for height 7 that gives widths 1, 2, 3 from both ends, and the odd middle row is 4 wide, the
    // tip.
    if (height % 2 == 1) canvas.fill(host::Rect{x, y + height / 2, height / 2 + 1, 1}, colour);
}

// Only the entry is bounds-checked; an entry outside the set's menus gives null, which every
// caller treats as nothing to draw or open.
const BuiltMenu* menu_at(Engine& e, int set, int entry) {
    const auto& menus = e.menus.sets[static_cast<std::size_t>(set)].menus;
    return entry >= 0 && static_cast<std::size_t>(entry) < menus.size() ? &menus[static_cast<std::size_t>(entry)] : nullptr;
}

void draw_menu(Engine& e, host::Canvas& canvas, const OpenMenu& open) {
    const BuiltMenu* menu = menu_at(e, open.set, open.entry);
    if (menu == nullptr) return;
    host::DialogFont* font = menu_font(e);
    // The layout comes from menu_box, the same function hit_test and open_submenu use, so what is
    // drawn and what is hit agree.
    const MenuBox box = menu_box(e, *menu, open.x, open.y);
    canvas.fill(box.outline, look::face);
    canvas.outline(box.outline, look::border);
    for (std::size_t i = 0; i < menu->items.size(); ++i) {
        const BuiltMenuItem& item = menu->items[i];
        const host::Rect& r = box.items[i];
        if (item.separator) {
            canvas.fill(host::Rect{r.x + look::mark_column, r.y + r.height / 2, r.width - look::mark_column - 2, 1}, look::separator);
            continue;
        }
        if (static_cast<int>(i) == open.highlighted) {
            canvas.fill(r, look::highlight);
            canvas.outline(r, look::highlight_border);
        }
        const std::uint32_t colour = item.greyed ? look::greyed_text : look::text;
        // Text is centred in its row: an 18-row item with the 12-pixel fallback starts 3 rows
        // down.
        const int text_y = r.y + (r.height - (font != nullptr ? font->pixel_height() : look::text_height)) / 2;
        draw_text(canvas, font, r.x + look::mark_column, text_y, item.caption, colour, r);
        if (item.checked) draw_check(canvas, r.x + 5, r.y + (r.height - 12) / 2, 12, colour);
        if (item.submenu >= 0) draw_arrow(canvas, r.right() - look::arrow_column / 2 - 2, r.y + (r.height - 7) / 2, 7, colour);
    }
}

// The main window's client area: the size of what is presented in it.
void client_size(Engine& e, int& width, int& height) {
    const WindowRecord& w = e.windows[0];
    const bool whole_display = e.display.full_screen || w.maximized;
    // Full screen or maximised, the client area is taken as the whole display, not the window's
    // recorded client size.
    width = whole_display ? e.display.display_width : w.client_width;
    height = whole_display ? e.display.display_height : w.client_height;
}

// Where a menu of `width` x `height` goes when asked for at (x, y): inside the client area
// where it fits, flipped to the other side of the point where it does not.
void keep_inside(Engine& e, int& x, int& y, int width, int height, int flip_x) {
    int cw = 0, ch = 0;
    client_size(e, cw, ch);
    // Too wide: the menu's right edge is put at flip_x instead. With a client width of 640, x =
    // 600 and width 100, 700 > 640, so x becomes flip_x - 100. Too tall: it is pulled up to end at
    // the bottom. The final max() keeps it off the left and top edges even when it is larger than
    // the client area.
    if (x + width > cw) x = flip_x - width;
    if (y + height > ch) y = ch - height;
    x = std::max(x, 0);
    y = std::max(y, 0);
}

// The bar's top in the main window's client coordinates: the band is above the client area; the
// menu-bar window covers the top rows of the full screen.
int bar_top(const Engine& e) { return e.menu_bar.place == MenuBarPlace::main_window_band ? -menu_bar_height : 0; }

bool bar_shown(const Engine& e) {
    // The band is always visible once placed; the full-screen window counts only while the pointer
    // has it shown.
    if (e.menu_bar.place == MenuBarPlace::main_window_band) return true;
    return e.menu_bar.place == MenuBarPlace::menu_bar_window && e.menu_bar.window_shown;
}

const BuiltMenu* bar_menu(Engine& e) { return menu_at(e, menu_bar_set, 0); }

// The bar's item under a point of the main window's client coordinates, or -1.
int bar_item_at(Engine& e, int x, int y) {
    // The bar's cells start at row 0, so the point is moved by bar_top first. In the band, y = -15
    // lies within -20..-1 and is tested as row 5.
    if (!bar_shown(e) || y < bar_top(e) || y >= bar_top(e) + menu_bar_height) return -1;
    const std::vector<host::Rect> items = menu_bar_items(e);
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].contains(x, y - bar_top(e))) return static_cast<int>(i);
    }
    return -1;
}

void set_bar_hot_item(Engine& e, int item) {
    // Setting the same item again leaves the bar undrawn.
    if (e.menus.bar_hot_item == item) return;
    e.menus.bar_hot_item = item;
    e.menus.bar_needs_drawing = true;
}

// Everything open is closed; a popup reports its choice (0 for none), the bar only a choice.
void close_menus(Engine& e, std::optional<std::uint32_t> chosen) {
    MenuTracking& t = e.menus.tracking;
    // Whether the menus came from the bar must be read before the tracking state is reset.
    const bool from_bar = t.bar_item >= 0;
    t = MenuTracking{};
    e.menus.bar_needs_drawing = e.menus.bar_needs_drawing || from_bar;
    if (from_bar) set_bar_hot_item(e, -1);
    // The frame is shown again without the menus over it.
    if (e.windows[0].display_folder != nullptr) mark_folder_changed(*e.windows[0].display_folder);
    else e.windows[0].has_content = true;
    // A popup always reports, 0 when nothing was chosen. A menu from the bar reports only an
    // actual command, so Escape there sends nothing.
    if (!from_bar || chosen) note_menu_command(e, chosen.value_or(0));
}

void close_below(MenuTracking& t, std::size_t level) {
    // Keeps levels 0..level: with three menus open and level 0, only the first stays.
    if (t.open.size() > level + 1) {
        t.open.resize(level + 1);
        t.needs_drawing = true;
    }
}

// Highlights a menu's first item that is not a separator.
void move_first(Engine& e, OpenMenu& open) {
    const BuiltMenu* menu = menu_at(e, open.set, open.entry);
    if (menu == nullptr) return;
    for (std::size_t i = 0; i < menu->items.size(); ++i) {
        if (!menu->items[i].separator) {
            open.highlighted = static_cast<int>(i);
            return;
        }
    }
}

// Opens the submenu of the highlighted item of level `level`, when it has one.
void open_submenu(Engine& e, std::size_t level, bool highlight_first) {
    MenuTracking& t = e.menus.tracking;
    // A copy, not a reference: the push_back below can move t.open's storage.
    const OpenMenu parent = t.open[level];
    const BuiltMenu* menu = menu_at(e, parent.set, parent.entry);
    if (menu == nullptr || parent.highlighted < 0) return;
    const BuiltMenuItem& item = menu->items[static_cast<std::size_t>(parent.highlighted)];
    if (item.submenu < 0 || item.greyed) return;
    // The item's submenu is already open: leaving it alone keeps that submenu's highlight and
    // avoids redrawing it on every pointer move.
    if (t.open.size() > level + 1 && t.open[level + 1].entry == item.submenu) return;
    close_below(t, level);
    const BuiltMenu* sub = menu_at(e, parent.set, item.submenu);
    if (sub == nullptr) return;
    const MenuBox parent_box = menu_box(e, *menu, parent.x, parent.y);
    const host::Rect& row = parent_box.items[static_cast<std::size_t>(parent.highlighted)];
    const MenuBox size = menu_box(e, *sub, 0, 0);
    // The submenu starts just inside the parent's right edge, raised by the frame so its first
    // item lines up with the parent's row. If it does not fit, keep_inside puts its right edge
    // just inside the parent's left edge instead.
    int x = parent_box.outline.right() - look::overlap;
    int y = row.y - look::frame;
    keep_inside(e, x, y, size.outline.width, size.outline.height, parent_box.outline.x + look::overlap);
    OpenMenu opened{parent.set, item.submenu, x, y, -1};
    if (highlight_first) move_first(e, opened);
    t.open.push_back(opened);
    t.needs_drawing = true;
}

// Opens the menu of the bar's item `item` below it; a plain item is chosen at once.
void open_bar_item(Engine& e, int item) {
    const BuiltMenu* bar = bar_menu(e);
    // Items that are out of range or greyed do nothing.
    if (bar == nullptr || item < 0 || static_cast<std::size_t>(item) >= bar->items.size()) return;
    const BuiltMenuItem& chosen = bar->items[static_cast<std::size_t>(item)];
    MenuTracking& t = e.menus.tracking;
    if (chosen.greyed) return;
    if (chosen.submenu < 0) {
        // A plain bar item reached while menus are open closes them quietly before its command is
        // reported.
        if (t.active) close_menus(e, std::nullopt);
        note_menu_command(e, chosen.command);
        return;
    }
    const BuiltMenu* menu = menu_at(e, menu_bar_set, chosen.submenu);
    if (menu == nullptr) return;
    const host::Rect cell = menu_bar_items(e)[static_cast<std::size_t>(item)];
    const MenuBox size = menu_box(e, *menu, 0, 0);
    int x = cell.x;
    int y = bar_top(e) + menu_bar_height;
    keep_inside(e, x, y, size.outline.width, size.outline.height, cell.right());
    // keep_inside may push a tall menu up; this keeps it from covering the bar itself.
    y = std::max(y, bar_top(e) + menu_bar_height);
    // Opening from the bar starts tracking afresh, dropping any menus already open.
    t = MenuTracking{};
    t.active = true;
    t.bar_item = item;
    t.open.push_back(OpenMenu{menu_bar_set, chosen.submenu, x, y, -1});
    t.needs_drawing = true;
    set_bar_hot_item(e, item);
}

// F10 opens the bar's first menu with its first item highlighted, as in the window system.
bool open_bar_by_key(Engine& e) {
    const BuiltMenu* bar = bar_shown(e) ? bar_menu(e) : nullptr;
    if (bar == nullptr) return false;
    // Only the first bar item with a live submenu is opened. armed is set so that a mouse release
    // in the menus can choose at once.
    for (std::size_t i = 0; i < bar->items.size(); ++i) {
        const BuiltMenuItem& item = bar->items[i];
        if (item.submenu < 0 || item.greyed) continue;
        open_bar_item(e, static_cast<int>(i));
        MenuTracking& t = e.menus.tracking;
        if (t.active) {
            move_first(e, t.open.back());
            t.armed = true;
        }
        return true;
    }
    return false;
}

struct Hit {
    int level = -1;  // the open menu under the point, deepest first
    int item = -1;   // its item there, or -1 on its frame
};

Hit hit_test(Engine& e, int x, int y) {
    const MenuTracking& t = e.menus.tracking;
    // Deepest level first, so a submenu overlapping its parent takes the point.
    for (int level = static_cast<int>(t.open.size()) - 1; level >= 0; --level) {
        const OpenMenu& open = t.open[static_cast<std::size_t>(level)];
        const BuiltMenu* menu = menu_at(e, open.set, open.entry);
        if (menu == nullptr) continue;
        const MenuBox box = menu_box(e, *menu, open.x, open.y);
        if (!box.outline.contains(x, y)) continue;
        for (std::size_t i = 0; i < box.items.size(); ++i) {
            if (box.items[i].contains(x, y)) return Hit{level, static_cast<int>(i)};
        }
        // Inside the outline but on no row: the frame padding.
        return Hit{level, -1};
    }
    return {};
}

const BuiltMenuItem* highlighted_item(Engine& e, const OpenMenu& open) {
    const BuiltMenu* menu = menu_at(e, open.set, open.entry);
    // Null when nothing is highlighted or the index is out of range.
    if (menu == nullptr || open.highlighted < 0 || static_cast<std::size_t>(open.highlighted) >= menu->items.size()) return nullptr;
    return &menu->items[static_cast<std::size_t>(open.highlighted)];
}

void highlight(Engine& e, const Hit& hit) {
    MenuTracking& t = e.menus.tracking;
    OpenMenu& open = t.open[static_cast<std::size_t>(hit.level)];
    const BuiltMenu* menu = menu_at(e, open.set, open.entry);
    int item = hit.item;
    // Separators cannot be highlighted: pointing at one clears the highlight.
    if (menu != nullptr && item >= 0 && menu->items[static_cast<std::size_t>(item)].separator) item = -1;
    if (open.highlighted != item) {
        open.highlighted = item;
        t.needs_drawing = true;
    }
    // Pointing at an item closes the submenus of its siblings and opens its own.
    const BuiltMenuItem* pointed = highlighted_item(e, open);
    if (pointed == nullptr || pointed->submenu < 0) close_below(t, static_cast<std::size_t>(hit.level));
    else open_submenu(e, static_cast<std::size_t>(hit.level), false);
}

// The item under the pointer is chosen when it can be.
bool choose(Engine& e, const OpenMenu& open) {
    const BuiltMenuItem* item = highlighted_item(e, open);
    // Only an enabled item without a submenu can be chosen; anything else leaves the menus open
    // and returns false.
    if (item == nullptr || item->separator || item->greyed || item->submenu >= 0) return false;
    close_menus(e, item->command);
    return true;
}

void move_highlight(Engine& e, int direction) {
    MenuTracking& t = e.menus.tracking;
    OpenMenu& open = t.open.back();
    const BuiltMenu* menu = menu_at(e, open.set, open.entry);
    // Acts on the deepest open menu only.
    if (menu == nullptr || menu->items.empty()) return;
    const int count = static_cast<int>(menu->items.size());
    int index = open.highlighted;
    for (int step = 0; step < count; ++step) {
        // Steps with wrap-around; with nothing highlighted, down starts at the first item and up
        // at the last. With 5 items, index 0 and direction -1: ((0 - 1) % 5 + 5) % 5 = 4. At most
        // count steps are taken, so the loop ends even in a menu of separators.
        index = index < 0 ? (direction > 0 ? 0 : count - 1) : ((index + direction) % count + count) % count;
        if (!menu->items[static_cast<std::size_t>(index)].separator) break;
    }
    open.highlighted = index;
    // Moving the highlight closes any submenu opened from the deepest menu's previous highlight.
    close_below(t, t.open.size() - 1);
    t.needs_drawing = true;
}

void tracking_key(Engine& e, int code) {
    MenuTracking& t = e.menus.tracking;
    const std::size_t deepest = t.open.size() - 1;
    // Read before the switch, from the deepest menu as it stands when the key arrives.
    const BuiltMenuItem* item = highlighted_item(e, t.open.back());
    switch (code) {
    case host::vk::up: move_highlight(e, -1); break;
    case host::vk::down: move_highlight(e, 1); break;
    case host::vk::right:
        if (item != nullptr && item->submenu >= 0) {
            open_submenu(e, deepest, true);
        } else if (t.bar_item >= 0 && bar_menu(e) != nullptr) {
            const int count = static_cast<int>(bar_menu(e)->items.size());
            // Right on an item without a submenu moves to the next bar menu, wrapping from the
            // last to the first. The new menu gets its first item highlighted if it opened.
            open_bar_item(e, (t.bar_item + 1) % count);
            if (e.menus.tracking.active) move_first(e, e.menus.tracking.open.back());
        }
        break;
    case host::vk::left:
        if (deepest > 0) {
            close_below(t, deepest - 1);
        } else if (t.bar_item >= 0 && bar_menu(e) != nullptr) {
            const int count = static_cast<int>(bar_menu(e)->items.size());
            // Adding count before the modulo keeps the index non-negative: with 4 items and
            // bar_item 0, (0 + 4 - 1) % 4 = 3.
            open_bar_item(e, (t.bar_item + count - 1) % count);
            if (e.menus.tracking.active) move_first(e, e.menus.tracking.open.back());
        }
        break;
    case host::vk::enter:
    case host::vk::space:
        if (item != nullptr && item->submenu >= 0) open_submenu(e, deepest, true);
        else choose(e, t.open.back());
        break;
    case host::vk::escape:
        // Escape closes one level; at the top level it closes everything.
        if (deepest > 0) close_below(t, deepest - 1);
        else close_menus(e, std::nullopt);
        break;
    default:
        break;
    }
}

// A mouse event's point in the main window's client coordinates; the menu-bar window lies over
// the top rows of the full screen.
void main_point(const host::Event& event, int& x, int& y) {
    x = event.x;
    y = event.y;
}

bool is_mouse(const host::Event& event) {
    using K = host::EventKind;
    return event.kind == K::mouse_move || event.kind == K::mouse_down || event.kind == K::mouse_up ||
           event.kind == K::mouse_wheel;
}

bool tracking_event(Engine& e, const host::Event& event) {
    MenuTracking& t = e.menus.tracking;
    using K = host::EventKind;
    if (event.kind == K::key_down) {
        // Only the low byte of the code is passed on as the virtual key.
        tracking_key(e, event.code & 0xFF);
        return true;
    }
    // While tracking, every key event and every mouse event is taken by the menus; others go on.
    if (event.kind == K::key_up) return true;
    if (!is_mouse(event)) return false;
    int x = 0, y = 0;
    main_point(event, x, y);
    const Hit hit = hit_test(e, x, y);
    // The bar is hit-tested only when the menus came from it; a popup ignores the bar.
    const int bar_item = t.bar_item >= 0 ? bar_item_at(e, x, y) : -1;
    switch (event.kind) {
    case K::mouse_move:
        if (hit.level >= 0) {
            t.armed = true;
            highlight(e, hit);
        } else if (bar_item >= 0 && bar_item != t.bar_item) {
            // Sliding along the bar switches to the menu of the bar item under the pointer.
            open_bar_item(e, bar_item);
        }
        break;
    case K::mouse_down:
        t.armed = true;
        // A press inside the menus only arms them; the release does the choosing.
        if (hit.level >= 0) break;
        if (bar_item >= 0 && bar_item != t.bar_item) open_bar_item(e, bar_item);
        else close_menus(e, std::nullopt);  // a press outside the menus (or on the open bar item)
        break;
    case K::mouse_up:
        // A release chooses once the player has moved to an item or pressed a button in the
        // menus, not the release of the press that opened them.
        if (!t.armed || hit.level < 0 || hit.item < 0) break;
        highlight(e, hit);
        // Indexed again rather than held: highlight can open a submenu and move t.open's storage,
        // and tracking might have ended.
        if (e.menus.tracking.active) choose(e, e.menus.tracking.open[static_cast<std::size_t>(hit.level)]);
        break;
    default:
        break;
    }
    return true;
}

// A canvas over the client area with the frame at its place and the open menus drawn on it.
host::Canvas canvas_with_menus(Engine& e, const host::FrameView& frame, int fx, int fy) {
    int width = 0, height = 0;
    client_size(e, width, height);
    host::Canvas canvas(std::max(width, 1), std::max(height, 1));
    // Parts the frame does not cover stay black.
    canvas.fill({0, 0, canvas.width(), canvas.height()}, 0x000000);
    std::vector<std::uint32_t>& pixels = canvas.pixels();
    if (frame.pixels != nullptr) {
        // Rows and columns are clipped on both sides: with fx = -10 the copy starts at frame
        // column 10. The column range is the same on every row, so an empty range ends the copy.
        for (int y = std::max(0, -fy); y < frame.height && y + fy < canvas.height(); ++y) {
            const int x0 = std::max(0, -fx);
            const int x1 = std::min(frame.width, canvas.width() - fx);
            if (x1 <= x0) break;
            const std::uint8_t* src = frame.pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.stride);
            std::uint32_t* dst = pixels.data() + static_cast<std::size_t>(y + fy) * static_cast<std::size_t>(canvas.width());
            for (int x = x0; x < x1; ++x) {
                const std::uint8_t* p = src + 4 * x;
                // Bytes 2, 1 and 0 of each frame pixel become the high, middle and low colour
                // bytes, with the top byte forced to 0xFF.
                dst[x + fx] = 0xFF000000u | static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[0];
            }
        }
    }
    for (const OpenMenu& open : e.menus.tracking.open) draw_menu(e, canvas, open);
    return canvas;
}

}  // namespace

// Out of line: the menu font's type is complete here.
MenuState::MenuState() = default;
MenuState::~MenuState() = default;

MenuBox menu_box(Engine& e, const BuiltMenu& menu, int x, int y) {
    host::DialogFont* font = menu_font(e);
    int widest = 0;
    for (const BuiltMenuItem& item : menu.items) widest = std::max(widest, text_width(font, item.caption));
    // Every row has the width of the widest caption plus both side columns: 22 + widest + 22.
    const int row_width = look::mark_column + widest + look::arrow_column;
    MenuBox box;
    int row_y = y + look::frame;
    for (const BuiltMenuItem& item : menu.items) {
        const int h = item.separator ? look::separator_height : item_height(font);
        box.items.push_back(host::Rect{x + look::frame, row_y, row_width, h});
        row_y += h;
    }
    // The outline adds the frame on all four sides. Without a font, two items at y give rows at y
    // + 3 and y + 21 and an outline 3 + 18 + 18 + 3 = 42 rows high.
    box.outline = host::Rect{x, y, row_width + 2 * look::frame, row_y - y + look::frame};
    return box;
}

std::vector<host::Rect> menu_bar_items(Engine& e) {
    std::vector<host::Rect> cells;
    const BuiltMenu* bar = bar_menu(e);
    if (bar == nullptr) return cells;
    host::DialogFont* font = menu_font(e);
    int x = 0;
    for (const BuiltMenuItem& item : bar->items) {
        // Bar cells are laid out left to right from x = 0, each the caption plus padding on both
        // sides; a separator is padding only.
        const int width = item.separator ? 2 * look::bar_padding : text_width(font, item.caption) + 2 * look::bar_padding;
        cells.push_back(host::Rect{x, 0, width, menu_bar_height});
        x += width;
    }
    return cells;
}

void draw_menu_bar(Engine& e) {
    MenuState& m = e.menus;
    // Cleared first, so an early return with nowhere to draw does not leave the bar asking to be
    // drawn on every step.
    m.bar_needs_drawing = false;
    const MenuBarState& place = e.menu_bar;
    if (place.place == MenuBarPlace::none || place.width <= 0) return;
    host::Canvas canvas(place.width, menu_bar_height);
    canvas.fill({0, 0, canvas.width(), canvas.height()}, look::bar_face);
    host::DialogFont* font = menu_font(e);
    if (const BuiltMenu* bar = bar_menu(e)) {
        const std::vector<host::Rect> cells = menu_bar_items(e);
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const BuiltMenuItem& item = bar->items[i];
            const host::Rect& cell = cells[i];
            if (item.separator) continue;
            const bool open = m.tracking.active && m.tracking.bar_item == static_cast<int>(i);
            // The item whose menu is open takes the highlight colours; the hovered item takes the
            // lighter bar_hot ones.
            if (open || m.bar_hot_item == static_cast<int>(i)) {
                canvas.fill(cell, open ? look::highlight : look::bar_hot);
                canvas.outline(cell, open ? look::highlight_border : look::bar_hot_border);
            }
            const int text_y = (menu_bar_height - (font != nullptr ? font->pixel_height() : look::text_height)) / 2;
            draw_text(canvas, font, cell.x + look::bar_padding, text_y, item.caption,
                      item.greyed ? look::greyed_text : look::text, cell);
        }
    }
    // The canvas is handed on as 4-byte pixels with a stride of width * 4.
    const host::FrameView view{reinterpret_cast<const std::uint8_t*>(canvas.pixels().data()), canvas.width(),
                               canvas.height(), canvas.width() * 4};
    if (place.place == MenuBarPlace::main_window_band) e.host.present_menu_band(0, view);
    else e.host.present(host::menu_bar_window, view, 0, 0);
}

void request_popup_at_pointer(Engine& e, int set) {
    // The pointer's place less the full-screen offsets: where the game's own picture has it.
    const host::MouseState pointer = e.host.mouse(0);
    // Only records the request; the popup opens later, in run_requested_popup_menu.
    e.menus.popup = PopupRequest{set, pointer.x - e.display.offset_x, pointer.y - e.display.offset_y};
}

void open_popup_menu(Engine& e, int set, int x, int y) {
    // A popup is entry 1 of its set. A missing or empty one is reported at once as no choice (0).
    const BuiltMenu* menu = menu_at(e, set, 1);
    if (menu == nullptr || menu->items.empty()) {
        note_menu_command(e, 0);
        return;
    }
    const MenuBox size = menu_box(e, *menu, 0, 0);
    // flip_x is the point itself, so a popup that does not fit to the right opens to its left.
    keep_inside(e, x, y, size.outline.width, size.outline.height, x);
    MenuTracking& t = e.menus.tracking;
    t = MenuTracking{};
    t.active = true;
    t.open.push_back(OpenMenu{set, 1, x, y, -1});
    t.needs_drawing = true;
}

void run_requested_popup_menu(Engine& e) {
    std::lock_guard<std::mutex> guard(e.engine_lock);
    PopupRequest& request = e.menus.popup;
    // A set of 0 or less means no request. The request is cleared before opening, so each request
    // runs once.
    if (request.set <= 0) return;
    const PopupRequest asked = request;
    request = PopupRequest{};
    open_popup_menu(e, asked.set, asked.x, asked.y);
}

bool menus_open(const Engine& e) { return e.menus.tracking.active; }

void present_with_menus(Engine& e, const host::FrameView& frame, int x, int y) {
    const host::Canvas canvas = canvas_with_menus(e, frame, x, y);
    e.host.present(0, host::FrameView{reinterpret_cast<const std::uint8_t*>(canvas.pixels().data()), canvas.width(),
                                      canvas.height(), canvas.width() * 4},
                   0, 0);
}

bool menu_tracking_step(Engine& e) {
    std::lock_guard<std::mutex> guard(e.engine_lock);
    MenuTracking& t = e.menus.tracking;
    // The bar is redrawn here, as well as in update_menu_bar, so changes from event handling show
    // on the next step.
    if (e.menus.bar_needs_drawing) draw_menu_bar(e);
    if (t.needs_drawing) {
        t.needs_drawing = false;
        const WindowRecord& w = e.windows[0];
        const LayerRecord* folder = w.display_folder != nullptr ? layer_of(*w.display_folder) : nullptr;
        // When the display folder has visible pixels the main window is presented again through
        // present_main_window_again. Otherwise the menus are drawn over an empty frame.
        if (folder != nullptr && folder->visible && folder->has_pixels()) present_main_window_again(e);
        else present_with_menus(e, host::FrameView{}, 0, 0);
    }
    return false;
}

// In background script mode the events come on the main thread while the frame thread draws
// and builds the menus: the engine lock keeps the two apart.
bool handle_menu_event(Engine& e, const host::Event& event) {
    std::lock_guard<std::mutex> guard(e.engine_lock);
    // The menu-bar window only takes mouse events here.
    if (event.window == host::menu_bar_window && !is_mouse(event)) return false;
    // Another window taking the focus closes the menus, as the window system's would.
    if (e.menus.tracking.active && event.kind == host::EventKind::deactivated && event.window == 0) {
        close_menus(e, std::nullopt);
        return false;
    }
    // While menus are open, tracking_event decides everything.
    if (e.menus.tracking.active) return tracking_event(e, event);
    if (event.kind == host::EventKind::key_down && (event.code & 0xFF) == host::vk::f1 + 9) return open_bar_by_key(e);
    // Otherwise only mouse events on the main window or the menu-bar window can reach the bar.
    if (!is_mouse(event) || (event.window != 0 && event.window != host::menu_bar_window)) return false;
    int x = 0, y = 0;
    main_point(event, x, y);
    const int item = bar_item_at(e, x, y);
    if (event.kind == host::EventKind::mouse_move) set_bar_hot_item(e, item);
    // Outside the bar, main-window events go on to the game; events in the menu-bar window are
    // taken anyway.
    if (item < 0) return event.window == host::menu_bar_window;
    // Only a left-button press opens a bar item; a move over one only marks it hot.
    if (event.kind == host::EventKind::mouse_down && event.code == host::vk::left_button) open_bar_item(e, item);
    return true;
}

}  // namespace nv
