/*
 * Script commands that reach the host's services: setting and reading the clipboard's text, a
 * message box or text-input dialog, the mouse cursor's visibility, position and shape, and reading
 * a value from the registry file. Each handler evaluates its arguments first and returns -1 when
 * that fails, then works through e.host. Results go into script variables through the store
 * helpers, where a -2 from a store becomes -1. install_os_service_handlers puts the five handlers
 * into the command table.
 */
#include "platform/os_service_commands.h"

#include <optional>

#include "engine/engine.h"
#include "engine/error_report.h"
#include "engine/error_texts.h"
#include "graphics/layer_record.h"
#include "graphics/layer_tree.h"
#include "host/encoding.h"
#include "host/host.h"
#include "platform/cursor_visibility.h"
#include "platform/registry_file.h"
#include "script/vm_state.h"

namespace nv {

namespace {

namespace op {
constexpr int clipboard_set = 5, clipboard_get = 6, input_dialog = 10, cursor = 55, registry_read = 61;
}

// The most of the clipboard's text that clipboard_get takes; a two-byte character that starts
// at the last byte is taken whole.
constexpr std::size_t clipboard_read_limit = 1024;
// Registry values longer than this (with a string's terminator) cannot be read.
constexpr std::size_t registry_value_limit = 1024;
// The input dialog hands back at most this many bytes.
constexpr std::size_t input_result_limit = 4095;

int clipboard_set() {
    Engine& e = current_engine();
    if (evaluate_arguments(e, op::clipboard_set) != 0) return -1;
    Arguments& a = script_state(e).args;
    // The clipboard is set only when both arguments are given; the text comes from argument 1.
    if (a.present(0) && a.present(1)) e.host.set_clipboard_text(a.text(1));
    return 0;
}

// Control characters (line breaks and tabs too) are dropped; two-byte characters stay whole.
std::string clipboard_copy(std::string_view text) {
    std::string copy;
    // Stops at 1024 bytes or at the first zero byte.
    for (std::size_t i = 0; i < text.size() && i < clipboard_read_limit;) {
        const auto byte = static_cast<std::uint8_t>(text[i]);
        if (byte == 0) break;
        // A lead byte at position 1023 still takes its second byte, so the copy can reach 1025
        // bytes; a lead byte that ends the text is kept alone.
        if (host::is_sjis_lead(byte) && i + 1 < text.size() && text[i + 1] != '\0') {
            copy.append(text.substr(i, 2));
            i += 2;
            continue;
        }
        // Bytes below 0x20 are dropped, e.g. "a\r\nb" becomes "ab".
        if (byte >= 0x20) copy.push_back(static_cast<char>(byte));
        ++i;
    }
    return copy;
}

int clipboard_get() {
    Engine& e = current_engine();
    if (evaluate_arguments(e, op::clipboard_get) != 0) return -1;
    Arguments& a = script_state(e).args;
    if (!a.present(0)) return 0;
    std::string text;
    // A failed clipboard read ends the command with -1 even when there is no destination.
    if (!e.host.clipboard_text(text)) return -1;
    if (!a.present(1)) return 0;
    return store_text(e, a.slot(1), clipboard_copy(text)) == -2 ? -1 : 0;
}

namespace dialog {
constexpr int text = 0, caption = 1, initial = 9, input_dest = 10, result_dest = 11, ok_cancel = 13;
constexpr int yes_no = 14, yes_no_cancel = 15, input = 16, max_length = 17, default_button = 18, icon = 19;
}  // namespace dialog

int button_count(host::MessageBoxButtons buttons) {
    switch (buttons) {
    case host::MessageBoxButtons::ok: return 1;
    case host::MessageBoxButtons::ok_cancel:
    case host::MessageBoxButtons::yes_no: return 2;
    case host::MessageBoxButtons::yes_no_cancel: return 3;
    }
    return 1;
}

host::MessageBoxStyle message_box_style(Arguments& a) {
    host::MessageBoxStyle style;
    // The highest of the three button choices wins.
    if (a.present(dialog::yes_no_cancel)) style.buttons = host::MessageBoxButtons::yes_no_cancel;
    else if (a.present(dialog::yes_no)) style.buttons = host::MessageBoxButtons::yes_no;
    else if (a.present(dialog::ok_cancel)) style.buttons = host::MessageBoxButtons::ok_cancel;
    if (a.present(dialog::default_button)) {
        const std::int64_t v = a.value(dialog::default_button);
        const int index = v == 2 ? 1 : v == 3 ? 2 : 0;
        // Example: ok_cancel with default 3 gives index 2, past its two buttons, so the first
        // button stays the default.
        style.default_button = index < button_count(style.buttons) ? index : 0;
    }
    if (a.present(dialog::icon)) {
        // Other values leave the style's icon as it is.
        switch (a.value(dialog::icon)) {
        case 1: style.icon = host::MessageBoxIcon::information; break;
        case 2: style.icon = host::MessageBoxIcon::question; break;
        case 3: style.icon = host::MessageBoxIcon::warning; break;
        case 4: style.icon = host::MessageBoxIcon::error; break;
        default: break;
        }
    }
    return style;
}

// Integer and float destinations take the number; a string one reports 101140.
int store_number_result(Engine& e, Arguments& a, std::int64_t value) {
    // Without a result destination nothing is stored.
    if (!a.present(dialog::result_dest)) return 0;
    return store_integer(e, a.slot(dialog::result_dest), value) == -2 ? -1 : 0;
}

int input_dialog() {
    Engine& e = current_engine();
    if (evaluate_arguments(e, op::input_dialog) != 0) return -1;
    Arguments& a = script_state(e).args;
    const auto text = [&](int id) { return a.present(id) ? a.text(id) : std::string(); };
    // The player needs the pointer to answer.
    request_cursor_show(e);
    // The show is applied at once, so the pointer appears before the host's dialog call returns.
    apply_cursor_request(e);
    if (!a.present(dialog::input)) {
        const host::MessageBoxStyle style = message_box_style(a);
        // close_box_open is set only while the host's message box is up.
        e.close_box_open = true;
        const host::MessageBoxAnswer answer = e.host.script_message_box(text(dialog::caption), text(dialog::text), style);
        e.close_box_open = false;
        // OK 1, Cancel 2; Yes 1, No 2, Cancel 3: the button's place in its row, from 1.
        return store_number_result(e, a, answer + 1);
    }
    host::InputDialogRequest request;
    request.caption = text(dialog::caption);
    request.text = text(dialog::text);
    request.initial = text(dialog::initial);
    const std::int64_t limit = a.present(dialog::max_length) ? a.value(dialog::max_length) : 0;
    // A length of zero or less, or no length at all, gives 0; larger values are capped at
    // 0x7FFFFFFF.
    request.max_bytes = limit > 0 ? static_cast<int>(std::min<std::int64_t>(limit, 0x7FFFFFFF)) : 0;
    std::optional<std::string> entered = e.host.input_dialog(request);
    // When the host returns no text the command ends with -1 and stores nothing.
    if (!entered) return -1;
    if (entered->size() > input_result_limit) {
        std::size_t kept = 0;
        while (kept < entered->size()) {
            const std::size_t step = host::is_sjis_lead(static_cast<std::uint8_t>((*entered)[kept])) ? 2 : 1;
            // A two-byte character is never split. Example: a lead byte at 4094 needs 4096 bytes,
            // so the text is cut to 4094.
            if (kept + step > input_result_limit) break;
            kept += step;
        }
        entered->resize(kept);
    }
    // The result 1 is stored before the text.
    if (store_number_result(e, a, 1) != 0) return -1;
    if (a.present(dialog::input_dest) && store_text(e, a.slot(dialog::input_dest), *entered) == -2) return -1;
    return 0;
}

namespace cursor {
constexpr int mode = 0, delay = 1, reveal_move = 2, reveal_button = 3, reveal_wheel = 4, x = 5, y = 6;
constexpr int shape = 7, hot_x = 8, hot_y = 9, layer = 10;
}  // namespace cursor

host::CursorShape cursor_shape(std::int64_t number) {
    using S = host::CursorShape;
    static constexpr S shapes[] = {S::ibeam,     S::wait,    S::cross, S::up_arrow, S::size_nwse,
                                   S::size_nesw, S::size_we, S::size_ns, S::size_all, S::no,
                                   S::hand,      S::app_starting, S::help};
    // Numbers 1 to 13 pick a shape in this order; any other gives the arrow.
    return number >= 1 && number <= 13 ? shapes[number - 1] : S::arrow;
}

// A cursor from a layer's pixels, with the two messages of the window system's failures.
void make_layer_cursor(Engine& e, const LayerRecord& layer, int hot_x, int hot_y) {
    if (!layer.has_pixels()) {
        message_box("", sjis(u8"CURSOR CreateDIBSection エラー"));
        return;
    }
    const CgBuffer& b = *layer.pixels;
    // The buffer's pitch is passed as the row stride.
    const host::FrameView image{b.pixels.data(), b.width, b.height, static_cast<int>(b.pitch())};
    if (!e.host.set_image_cursor(image, hot_x, hot_y)) {
        message_box("", sjis(u8"CURSOR CreateIconIndirect エラー"));
    }
}

// Moves the pointer along one axis to a game coordinate, the other axis staying where it is.
void move_pointer(Engine& e, std::optional<int> x, std::optional<int> y) {
    const host::WindowGeometry g = e.host.window_geometry(0);
    const host::MouseState pointer = e.host.mouse(0);
    // The axis that is not given keeps the pointer's present client position.
    int client_x = pointer.x, client_y = pointer.y;
    if (x) {
        e.windows[0].mouse_x = *x;
        // Game coordinates become client coordinates by adding the display offset. Example: x 100,
        // offset 16 and client origin 200 put the pointer at screen x 316.
        client_x = *x + e.display.offset_x;
    }
    if (y) {
        e.windows[0].mouse_y = *y;
        client_y = *y + e.display.offset_y;
    }
    e.host.warp_mouse(g.client_x + client_x, g.client_y + client_y);
}

int cursor_command() {
    Engine& e = current_engine();
    if (evaluate_arguments(e, op::cursor) != 0) return -1;
    Arguments& a = script_state(e).args;
    WindowRecord& main = e.windows[0];
    if (a.present(cursor::mode)) {
        switch (a.value(cursor::mode)) {
        // Mode 0 hides the cursor and stops auto-hiding; mode 1 turns auto-hiding on and shows the
        // cursor unless the keyboard hid it; mode 2 shows it and stops auto-hiding; other values
        // change nothing.
        case 0:
            request_cursor_hide(e);
            main.cursor_hidden_by_keyboard = false;
            e.cursor.auto_hide_enabled = false;
            break;
        case 1:
            if (!main.cursor_hidden_by_keyboard) request_cursor_show(e);
            e.cursor.auto_hide_enabled = true;
            break;
        case 2:
            request_cursor_show(e);
            main.cursor_hidden_by_keyboard = false;
            e.cursor.auto_hide_enabled = false;
            break;
        default:
            break;
        }
    }
    // A negative delay wraps to a large unsigned count.
    if (a.present(cursor::delay)) e.cursor.auto_hide_delay_ms = static_cast<std::uint32_t>(a.value(cursor::delay));
    // Only the low byte counts, so 256 turns the reveal off.
    if (a.present(cursor::reveal_move)) main.reveal_on_move = (a.value(cursor::reveal_move) & 0xFF) != 0;
    if (a.present(cursor::reveal_button)) main.reveal_on_button = (a.value(cursor::reveal_button) & 0xFF) != 0;
    if (a.present(cursor::reveal_wheel)) main.reveal_on_wheel = (a.value(cursor::reveal_wheel) & 0xFF) != 0;
    // x and y move the pointer in two separate steps, x first.
    if (a.present(cursor::x)) move_pointer(e, static_cast<int>(a.value(cursor::x)), std::nullopt);
    if (a.present(cursor::y)) move_pointer(e, std::nullopt, static_cast<int>(a.value(cursor::y)));
    if (a.present(cursor::shape)) e.host.set_cursor_shape(cursor_shape(a.value(cursor::shape)));
    if (a.present(cursor::layer)) {
        std::string path;
        if (normalise_layer_path(e, a.text(cursor::layer), path) == PathStatus::error) return -1;
        TreeNode* node = find_layer(e, path, LayerKind::any);
        // A missing layer ends the command, but every earlier argument has already been applied.
        if (node == nullptr) return e.quit_request ? -1 : 0;
        const LayerRecord* layer = layer_of(*node);
        // Hot-spot values keep their low 16 bits, and an absent one is 0.
        const auto hot = [&](int id) { return a.present(id) ? static_cast<int>(a.value(id) & 0xFFFF) : 0; };
        if (layer != nullptr) make_layer_cursor(e, *layer, hot(cursor::hot_x), hot(cursor::hot_y));
    }
    return 0;
}

// A path must start with one of these names, spelled exactly, followed by a backslash.
constexpr std::string_view registry_roots[] = {
    "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS",
    "HKEY_PERFORMANCE_DATA", "HKEY_CURRENT_CONFIG", "HKEY_DYN_DATA",
};

int registry_read() {
    Engine& e = current_engine();
    if (evaluate_arguments(e, op::registry_read) != 0) return -1;
    Arguments& a = script_state(e).args;
    // Nothing is read without a destination in argument 2.
    if (!a.present(2)) return 0;
    std::optional<std::vector<std::uint8_t>> data;
    if (a.present(0)) {
        // "/" separates keys as well; the second byte of a two-byte character stays as it is.
        std::string path = a.text(0);
        // Skipping the byte after a lead byte keeps a second byte that equals '/' from being
        // changed.
        for (std::size_t i = 0; i < path.size(); ++i) {
            if (host::is_sjis_lead(static_cast<std::uint8_t>(path[i]))) ++i;
            else if (path[i] == '/') path[i] = '\\';
        }
        std::string_view root;
        for (std::string_view name : registry_roots) {
            // The size check makes sure a separator follows the root name; the subkey after it may
            // be empty.
            if (path.size() > name.size() && path.compare(0, name.size(), name) == 0 && path[name.size()] == '\\') {
                root = name;
                break;
            }
        }
        // Root names are matched with their letter case: another spelling reads nothing at all.
        if (root.empty()) return 0;
        const std::string value_name = a.present(1) ? a.text(1) : std::string();
        data = read_registry_value(e.process.registry_file, root, std::string_view(path).substr(root.size() + 1),
                                   value_name);
    }
    const ArgumentSlot& dest = a.slot(2);
    // No data, which includes a command with no path, or a value over 1024 bytes, stores an empty
    // text (or zero).
    if (!data || data->size() > registry_value_limit) return store_text_or_zero(e, dest, "") == -2 ? -1 : 0;
    std::string text(data->begin(), data->end());
    // The text ends at its first zero byte, or at its full size when there is none.
    text.resize(std::min(text.find('\0'), text.size()));
    // The value is stored only into a string destination.
    return store_text_if_string(e, dest, text) == -2 ? -1 : 0;
}

}  // namespace

void install_os_service_handlers(HandlerTable& table) {
    table[op::clipboard_set] = clipboard_set;
    table[op::clipboard_get] = clipboard_get;
    table[op::input_dialog] = input_dialog;
    table[op::cursor] = cursor_command;
    table[op::registry_read] = registry_read;
}

}  // namespace nv
