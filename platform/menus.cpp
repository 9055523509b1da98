/*
 * Runs the script menu commands against the menu tree, and turns its folders into the built menu
 * sets that the display code draws. menu_item creates or edits a node and its MenuItemRecord, and
 * menu_delete unlinks one. menu_query copies one field into a script variable, popup_menu builds
 * set 1 and asks for it to open at the pointer, and tray_icon keeps the notification-area icon's
 * state and builds set 2. Every build goes through build_menu_set, which clears the set under
 * engine_lock and lets build_menu walk the folder depth first, taking table entries from
 * MenuState::counter. Each handler evaluates its arguments first and returns -1 when that fails.
 */
#include "platform/menus.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "engine/engine.h"
#include "engine/error_report.h"
#include "engine/error_texts.h"
#include "graphics/layer_record.h"
#include "graphics/layer_tree.h"
#include "host/host.h"
#include "platform/menu_display.h"
#include "script/vm_state.h"

namespace nv {

namespace {

namespace op {
constexpr int menu_item = 48, popup_menu = 49, menu_delete = 50, menu_query = 51, tray_icon = 82;
}

// The menus of one set may take table entries up to this one (not included).
constexpr int menu_entry_limit = 127;
constexpr int tray_icon_side = 16;
constexpr std::size_t tray_tip_limit = 127;

// Gives nullptr both for a null node and for a node whose record is not a menu item, so callers
// treat both alike.
MenuItemRecord* item_of(TreeNode* node) {
    return node != nullptr ? dynamic_cast<MenuItemRecord*>(node->record.get()) : nullptr;
}

// Normalises a menu path against the current menu folder and finds its node: nullptr when it
// does not exist. `failed` tells a report (a bad path, a missing folder on the way).
TreeNode* find_menu(Engine& e, const std::string& given, std::string& path, PathStatus& status, bool& failed) {
    failed = false;
    status = normalise_path(given, current_menu_folder(e), false, path);
    // With no menu tree at all the result is nullptr, and it counts as a failure only when the
    // path itself was bad.
    if (status == PathStatus::error || e.trees.menus == nullptr) {
        failed = status == PathStatus::error;
        return nullptr;
    }
    // A path that normalised to a folder is looked up as a folder, any other as a leaf.
    TreeNode* node = find_node(*e.trees.menus, path, status == PathStatus::folder ? NodeKind::folder : NodeKind::leaf);
    // A node that is not found counts as a failure only when the lookup raised a quit request;
    // otherwise nullptr just means the item does not exist yet.
    failed = node == nullptr && e.quit_request;
    return node;
}

std::string limited_caption(const std::string& caption) {
    // Keeps at most the first 260 bytes of the caption.
    return caption.substr(0, std::min(caption.size(), MenuItemRecord::caption_limit));
}

// The new order key from the current one (1 for a new item) by the argument's operator; after
// subtract, multiply and divide a key below 1 becomes 1.
std::int32_t combined_key(std::int64_t current, const ArgumentSlot& slot) {
    // Example: current 5, subtract 10 gives -5, which becomes 1. Add (case 1) returns before that
    // clamp, so it can give a key below 1, and set (case 0) takes the value as it is.
    const auto v = static_cast<std::int32_t>(slot.value);
    auto key = static_cast<std::int32_t>(current);
    switch (slot.op) {
    case 0: return v;
    case 1: key = static_cast<std::int32_t>(static_cast<std::uint32_t>(key) + static_cast<std::uint32_t>(v)); return key;
    case 2: key = static_cast<std::int32_t>(static_cast<std::uint32_t>(key) - static_cast<std::uint32_t>(v)); break;
    case 3: key = static_cast<std::int32_t>(static_cast<std::uint32_t>(key) * static_cast<std::uint32_t>(v)); break;
    case 4:
        // A division by zero, or INT32_MIN by -1, leaves the key unchanged before the clamp.
        if (v != 0 && !(key == INT32_MIN && v == -1)) key /= v;
        break;
    default: return key;
    }
    return std::max(key, 1);
}

int menu_item() {
    Engine& e = current_engine();
    ScriptState& s = script_state(e);
    if (evaluate_arguments(e, op::menu_item) != 0) return -1;
    Arguments& a = s.args;
    // Without a path the command does nothing.
    if (!a.present(0)) return 0;
    std::string path;
    PathStatus status;
    bool failed = false;
    TreeNode* node = find_menu(e, a.text(0), path, status, failed);
    if (failed) return -1;
    // A new item starts from key 1, so an add of 3 gives it 4.
    std::int32_t key = node != nullptr ? static_cast<std::int32_t>(node->order_key) : 1;
    if (a.present(2)) {
        key = combined_key(key, a.slot(2));
        // An existing node is moved to its new key at once; a new node gets the key when it is
        // created below.
        if (node != nullptr) reorder_node(*node, key);
    }
    if (node == nullptr) {
        const std::string& name = s.program.command_name(op::menu_item);
        // Creating an item needs both a caption (argument 1) and an order (argument 2); the first
        // report names the path.
        if (!a.present(1)) {
            report_error_at(100260, true, name, a.text(0));
            return -1;
        }
        if (!a.present(2)) {
            report_error_at(100240, true, name);
            return -1;
        }
        // The node becomes a folder when the given path named a folder.
        node = create_node(*e.trees.menus, path, key, status == PathStatus::folder);
        if (node == nullptr) return -1;
        auto record = std::make_unique<MenuItemRecord>();
        record->caption = limited_caption(a.text(1));
        node->record = std::move(record);
    } else if (a.present(1)) {
        if (MenuItemRecord* r = item_of(node)) r->caption = limited_caption(a.text(1));
    }
    MenuItemRecord* r = item_of(node);
    // A node with no menu record keeps its caption and order changes, but its other fields are
    // ignored.
    if (r == nullptr) return 0;
    // Each value is cut to its field's width, e.g. a shown of 256 becomes 0 and leaves the item
    // out of built menus.
    if (a.present(3)) r->shown = static_cast<std::int8_t>(a.value(3) & 0xFF);
    if (a.present(4)) r->enabled = static_cast<std::int16_t>(a.value(4) & 0xFFFF);
    if (a.present(5)) r->checked = static_cast<std::int8_t>(a.value(5) & 0xFF);
    // All 64 bits are kept here; build_menu takes only the low 32.
    if (a.present(6)) r->command = a.value(6);
    return 0;
}

int menu_delete() {
    Engine& e = current_engine();
    if (evaluate_arguments(e, op::menu_delete) != 0) return -1;
    Arguments& a = script_state(e).args;
    if (!a.present(0)) return 0;
    std::string path;
    PathStatus status;
    bool failed = false;
    TreeNode* node = find_menu(e, a.text(0), path, status, failed);
    if (failed) return -1;
    // The root folder stays: the tree always has its M0.
    if (node != nullptr && node->parent != nullptr && node->parent != e.trees.menus.get()) unlink_node(*node);
    // A path that names no node is not an error.
    return 0;
}

int popup_menu() {
    Engine& e = current_engine();
    if (evaluate_arguments(e, op::popup_menu) != 0) return -1;
    Arguments& a = script_state(e).args;
    if (!a.present(0)) return 0;
    std::string path;
    PathStatus status;
    bool failed = false;
    TreeNode* node = find_menu(e, a.text(0), path, status, failed);
    if (failed) return -1;
    // The popup opens only when argument 1 is exactly 1, and a path with no node opens nothing.
    if (node == nullptr || !a.present(1) || a.value(1) != 1) return 0;
    // The build's result is not checked, so a set cut short by the 127-menu limit still opens with
    // the menus made so far.
    build_menu_set(e, popup_set, *node);
    request_popup_at_pointer(e, popup_set);
    return 0;
}

namespace query {
constexpr int dest = 0, path = 1, caption = 2, exists = 3, order = 4, shown = 5, enabled = 6, checked = 7,
              command = 8;
}

int menu_query() {
    Engine& e = current_engine();
    if (evaluate_arguments(e, op::menu_query) != 0) return -1;
    Arguments& a = script_state(e).args;
    if (!a.present(query::dest)) return 0;
    int asked = -1;
    // Only one field is answered: the first present in this order, so asking for both shown and
    // caption reads shown.
    for (int id : {query::exists, query::shown, query::enabled, query::order, query::checked, query::command,
                   query::caption}) {
        if (a.present(id)) {
            asked = id;
            break;
        }
    }
    TreeNode* node = nullptr;
    if (a.present(query::path)) {
        std::string path;
        PathStatus status;
        bool failed = false;
        // The path is looked up even when no field was asked for, so a bad path still fails the
        // command.
        node = find_menu(e, a.text(query::path), path, status, failed);
        if (failed) return -1;
    }
    if (asked < 0) return 0;
    const ArgumentSlot& dest = a.slot(query::dest);
    const MenuItemRecord* r = item_of(node);
    int stored = 0;
    if (node == nullptr || r == nullptr) {
        // A missing node or a node with no menu record gives an empty text (or zero), even for the
        // exists field.
        stored = store_text_or_zero(e, dest, "");
    } else {
        switch (asked) {
        case query::exists: stored = store_integer(e, dest, 1); break;
        case query::shown: stored = store_integer(e, dest, r->shown); break;
        case query::enabled: stored = store_integer(e, dest, r->enabled); break;
        case query::order: stored = store_integer(e, dest, node->order_key); break;
        case query::checked: stored = store_integer(e, dest, r->checked); break;
        case query::command: stored = store_integer(e, dest, r->command); break;
        // The caption is stored only into a string destination.
        default: stored = store_text_if_string(e, dest, r->caption); break;
        }
    }
    // Only -2 from a store ends the command with an error.
    return stored == -2 ? -1 : 0;
}

// The 16 x 16 picture of a layer for the icon; false (after its message) when the layer cannot
// be one.
bool take_icon_picture(Engine& e, const LayerRecord& layer) {
    TrayIconState& tray = e.menus.tray;
    if (!layer.has_pixels()) {
        message_box("", sjis(u8"ICON CreateDIBSection エラー"));
        return false;
    }
    if (layer.pixels->width != tray_icon_side || layer.pixels->height != tray_icon_side) {
        message_box("", sjis(u8"ICON ERR.\r\nレイヤサイズが %dx%d ではありません。"), tray_icon_side, tray_icon_side);
        return false;
    }
    const CgBuffer& b = *layer.pixels;
    // Copies image_bytes() of the layer's buffer, the whole 16 x 16 picture.
    tray.icon_pixels.assign(b.pixels.begin(), b.pixels.begin() + static_cast<std::ptrdiff_t>(b.image_bytes()));
    return true;
}

int tray_icon() {
    Engine& e = current_engine();
    if (evaluate_arguments(e, op::tray_icon) != 0) return -1;
    Arguments& a = script_state(e).args;
    TrayIconState& tray = e.menus.tray;
    const LayerRecord* layer = nullptr;
    if (a.present(2)) {
        std::string path;
        if (normalise_layer_path(e, a.text(2), path) == PathStatus::error) return -1;
        TreeNode* node = find_layer(e, path, LayerKind::any);
        // A layer path that finds nothing ends the command here, before the tooltip, the icon and
        // the menu are touched.
        if (node == nullptr) return e.quit_request ? -1 : 0;
        layer = layer_of(*node);
    }
    // The tooltip is kept whole; only the trace below is cut to 127 bytes.
    if (a.present(1)) tray.tooltip = a.text(1);
    if (a.present(0)) {
        // A value of 1 shows or updates the icon; any other value removes it.
        if (a.value(0) == 1) {
            // Without a layer, or when its picture cannot be taken, the icon falls back to the
            // program's icon and the old pixels are dropped.
            tray.layer_icon = layer != nullptr && take_icon_picture(e, *layer);
            if (!tray.layer_icon) tray.icon_pixels.clear();
            // The desktop shows no notification area of ours: the icon lives here only.
            if (tray.shown) ++tray.modifications;
            else ++tray.additions;
            tray.shown = true;
            // Says "added" only when the two counts add up to 1. Example: add (1, 0) says added;
            // after a removal, a second add (2, 0) says changed.
            e.host.trace("notification-area icon " + std::string(tray.additions + tray.modifications == 1 ? "added" : "changed") +
                         ": " + tray.tooltip.substr(0, std::min(tray.tooltip.size(), tray_tip_limit)));
        } else {
            remove_tray_icon(e);
        }
    }
    if (a.present(3)) {
        std::string path;
        PathStatus status;
        bool failed = false;
        TreeNode* node = find_menu(e, a.text(3), path, status, failed);
        if (failed) return -1;
        // The menu set is rebuilt whether or not the icon was shown or removed.
        if (node != nullptr) build_menu_set(e, tray_set, *node);
    }
    return 0;
}

// One menu of a set from a folder's children, and the submenus below it.
bool build_menu(Engine& e, MenuSet& set, TreeNode& folder) {
    // The entry is taken before the children are walked, so entries follow depth-first order.
    // Example: the bar is entry 0, a first submenu folder takes 1, its own submenu 2, and the next
    // sibling folder 3.
    const int m = e.menus.counter++;
    // Entries 0 to 126 are allowed; the counter still advances on failure.
    if (m >= menu_entry_limit) return false;
    if (set.menus.size() <= static_cast<std::size_t>(m)) set.menus.resize(static_cast<std::size_t>(m) + 1);
    // Children are visited by position, from 1 to child_count.
    for (int i = 1; i <= folder.child_count; ++i) {
        TreeNode* child = child_by_position(folder, i);
        const MenuItemRecord* r = item_of(child);
        if (r == nullptr || r->shown == 0) continue;
        BuiltMenuItem item;
        item.caption = r->caption;
        item.separator = r->caption.empty();
        // Separators are always greyed, so they cannot be chosen.
        item.greyed = r->enabled == 0 || item.separator;
        // Only a value of exactly 1 shows a check mark.
        item.checked = r->checked == 1;
        item.command = static_cast<std::uint32_t>(r->command);
        // An empty folder becomes a plain item with no submenu.
        const bool submenu = child->is_folder && child->child_count > 0;
        // The counter's value now is the entry that the recursive call below will take.
        if (submenu) item.submenu = e.menus.counter;
        // The menu is indexed again for each item rather than held by reference, because the
        // recursive call can resize set.menus and move its elements.
        set.menus[static_cast<std::size_t>(m)].items.push_back(std::move(item));
        if (submenu && !build_menu(e, set, *child)) return false;
    }
    return true;
}

}  // namespace

std::string current_menu_folder(Engine& e) {
    const auto& stored = script_state(e).stored_system_strings;
    const auto it = stored.find(96);
    // An unset or empty variable 96 gives "M0".
    return it != stored.end() && !it->second.empty() ? it->second : std::string("M0");
}

void destroy_menu_set(Engine& e, int set) {
    std::lock_guard<std::mutex> guard(e.engine_lock);
    e.menus.sets[static_cast<std::size_t>(set)].menus.clear();
    // Clearing set 0 empties the bar, so it is redrawn.
    if (set == menu_bar_set) e.menus.bar_needs_drawing = true;
}

bool build_menu_set(Engine& e, int set, TreeNode& folder) {
    // The main thread reads the sets for the player's input (background script mode).
    std::lock_guard<std::mutex> guard(e.engine_lock);
    // The old menus go first, so a build that stops at the limit leaves only the new, partial set.
    e.menus.sets[static_cast<std::size_t>(set)].menus.clear();
    if (set == menu_bar_set) e.menus.bar_needs_drawing = true;
    MenuSet& s = e.menus.sets[static_cast<std::size_t>(set)];
    e.menus.counter = 0;
    if (set != menu_bar_set) {
        // The holder menu: one item whose submenu, entry 1, is the popup shown.
        BuiltMenuItem holder;
        // Entry 0 of sets 1 and 2 is this holder; counter 1 makes the folder's own menu entry 1,
        // the popup shown. In set 0 the folder's menu is entry 0, the bar.
        holder.caption = "MENUSET";
        holder.command = 1;
        holder.submenu = 1;
        s.menus.push_back(BuiltMenu{{holder}});
        e.menus.counter = 1;
    }
    return build_menu(e, s, folder);
}

void remove_tray_icon(Engine& e) {
    TrayIconState& tray = e.menus.tray;
    // Removing an icon that is not shown does nothing; the add and change counts are kept.
    if (!tray.shown) return;
    tray.shown = false;
    tray.layer_icon = false;
    tray.icon_pixels.clear();
    e.host.trace("notification-area icon removed");
}

void install_menu_handlers(HandlerTable& table) {
    table[op::menu_item] = menu_item;
    table[op::popup_menu] = popup_menu;
    table[op::menu_delete] = menu_delete;
    table[op::menu_query] = menu_query;
    table[op::tray_icon] = tray_icon;
}

}  // namespace nv
