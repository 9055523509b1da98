/*
 * Builds, once each and on first use, constant tables: the list of named inputs, the system
 * variable table indexed by number, and a name index over that table, plus a fixed list of runtime
 * error texts. The variable table is built from the input list, so input i names numbers 112 + i,
 * 246 + i and 380 + i, the same offsets the system variable readers subtract. Lookups by name
 * return a pointer into the shared variable table.
 */
#include "script/system_variables.h"

#include <map>

#include "host/virtual_keys.h"

namespace nv {

namespace {

// Entries are filled in order from index 0, so an entry's position, not its code, is what variable
// numbers refer to: index 3 is mouse_middle with code 4, and code 3 is skipped. Unfilled entries
// keep an empty name and code 0.
std::array<InputMapEntry, input_code_map_size> build_input_map() {
    std::array<InputMapEntry, input_code_map_size> map{};
    std::size_t i = 0;
    const auto add = [&](int code, std::string name) {
        map[i].code = static_cast<std::uint16_t>(code);
        map[i].name = std::move(name);
        ++i;
    };
    add(0, "anykey");
    add(1, "mouse_left");
    add(2, "mouse_right");
    add(4, "mouse_middle");
    add(5, "mouse_x1");
    add(6, "mouse_x2");
    add(7, "mouse_move");
    namespace vk = host::vk;
    const std::pair<int, const char*> named[] = {
        {vk::backspace, "backspace"}, {vk::tab, "tab"},       {vk::enter, "enter"},
        {vk::shift, "shift"},         {vk::control, "ctrl"},  {vk::alt, "alt"},
        {vk::pause, "pause"},         {vk::escape, "escape"}, {vk::space, "space"},
        {vk::page_up, "pageup"},      {vk::page_down, "pagedown"}, {vk::end, "end"},
        {vk::home, "home"},           {vk::left, "left"},     {vk::up, "up"},
        {vk::right, "right"},         {vk::down, "down"},     {vk::print_screen, "printscreen"},
        {vk::insert, "insert"},       {vk::del, "delete"},
    };
    // Pairs are added in array order, which fixes the index each key receives; reordering them
    // renumbers the hold_, presses_ and code_ variables.
    for (const auto& [code, name] : named) add(code, name);
    // Digits, letters, keypad digits and function keys are added as runs from a first virtual key,
    // so each run relies on its codes being consecutive.
    for (int d = 0; d < 10; ++d) add(vk::digit0 + d, std::string(1, static_cast<char>('0' + d)));
    for (int l = 0; l < 26; ++l) add(vk::letter_a + l, std::string(1, static_cast<char>('a' + l)));
    add(vk::left_windows, "lwin");
    add(vk::right_windows, "rwin");
    add(vk::apps, "apps");
    for (int d = 0; d < 10; ++d) add(vk::numpad0 + d, "numpad" + std::to_string(d));
    const std::pair<int, const char*> pad[] = {
        {vk::multiply, "multiply"}, {vk::add, "add"},       {vk::separator, "separator"},
        {vk::subtract, "subtract"}, {vk::decimal, "decimal"}, {vk::divide, "divide"},
    };
    for (const auto& [code, name] : pad) add(code, name);
    for (int f = 0; f < 24; ++f) add(vk::f1 + f, "f" + std::to_string(f + 1));
    const std::pair<int, const char*> rest[] = {
        {vk::num_lock, "numlock"},  {vk::scroll_lock, "scrolllock"}, {vk::left_shift, "lshift"},
        {vk::right_shift, "rshift"}, {vk::left_control, "lctrl"},    {vk::right_control, "rctrl"},
        {vk::left_alt, "lalt"},     {vk::right_alt, "ralt"},         {vk::oem_1, "semicolon"},
        {vk::oem_plus, "plus"},     {vk::oem_comma, "comma"},        {vk::oem_minus, "minus"},
        {vk::oem_period, "period"}, {vk::oem_2, "slash"},            {vk::oem_3, "backquote"},
        {vk::oem_4, "lbracket"},    {vk::oem_5, "backslash"},        {vk::oem_6, "rbracket"},
        {vk::oem_7, "quote"},       {vk::oem_102, "oem102"},
    };
    for (const auto& [code, name] : rest) add(code, name);
    return map;
}

std::vector<SystemVariable> build_system_variables() {
    // Every slot gets its number even when it has no name, so the table can be indexed directly by
    // number; unnamed slots keep the SystemVariable defaults.
    std::vector<SystemVariable> v(system_variable_limit);
    for (int n = 0; n < system_variable_limit; ++n) v[static_cast<std::size_t>(n)].number = n;
    // selector is stored as selector_size; it stays 0 for variables that take none, and date gives
    // 16 for the selectors 0..15 its reader accepts.
    const auto set = [&](int n, std::string name, VarType type = VarType::integer,
                         std::uint32_t selector = 0, bool writable = false) {
        SystemVariable& s = v[static_cast<std::size_t>(n)];
        s.name = std::move(name);
        s.type = type;
        s.selector_size = selector;
        s.writable = writable;
    };
    using T = VarType;
    set(0, "date", T::integer, 16);
    set(1, "timer", T::integer, 5);
    set(2, "os_version");
    set(3, "directx_version");
    set(4, "sound_enabled");
    set(5, "memory_total");
    set(6, "memory_load");
    set(7, "memory_free");
    set(9, "read_only_folder");
    set(10, "pi", T::real);
    set(11, "debug_mode");
    set(12, "args", T::string, 9);
    set(13, "arg_count");
    set(14, "dropped_files", T::string, 65536);
    set(15, "dropped_count", T::integer, 0, true);
    set(48, "loop_counter");
    set(50, "param_int", T::integer, 11);
    set(51, "param_real", T::real, 11);
    set(52, "param_str", T::string, 11);
    set(54, "result_int", T::integer, 11);
    set(55, "result_real", T::real, 11);
    set(56, "result_str", T::string, 11);
    set(58, "thread_int", T::integer, 11);
    set(59, "thread_real", T::real, 11);
    set(60, "thread_str", T::string, 11);
    set(71, "program_folder", T::string);
    set(72, "project_folder", T::string);
    set(73, "save_folder", T::string);
    set(74, "appdata_folder", T::string);
    set(75, "documents_folder", T::string);
    set(76, "engine_version");
    set(79, "desktop_bits");
    set(80, "desktop_width");
    set(81, "desktop_height");
    set(82, "maximize_chosen", T::integer, 0, true);
    set(83, "minimize_chosen", T::integer, 0, true);
    set(84, "close_requested", T::integer, 0, true);
    set(85, "caption_double_click", T::integer, 0, true);
    set(86, "user_option");
    set(87, "message_text", T::string, 0, true);
    set(88, "message_kinds", T::string, 0, true);
    set(89, "compiled_count");
    set(90, "thread_name", T::string);
    set(91, "thread_count");
    set(92, "char", T::string, 256);
    set(93, "cg_folder", T::string, 0, true);
    set(94, "sound_folder", T::string);
    set(95, "thread_folder", T::string);
    set(96, "menu_folder", T::string, 0, true);
    set(97, "menu_command", T::integer, 0, true);
    set(98, "mouse_x");
    set(99, "mouse_x0");
    set(100, "mouse_x1");
    set(101, "mouse_x2");
    set(102, "mouse_x3");
    set(103, "mouse_y");
    set(104, "mouse_y0");
    set(105, "mouse_y1");
    set(106, "mouse_y2");
    set(107, "mouse_y3");
    set(109, "input_hold", T::integer, 1024, true);
    set(110, "last_key", T::integer, 0, true);
    set(111, "last_button", T::integer, 0, true);
    const auto& map = input_code_map();
    // i runs to 128 inclusive, 129 slots matching 112..240 on the reader side; each slot is marked
    // writable whether or not it gets a name. Index 3 (mouse_middle) gives 115 hold_mouse_middle.
    for (int i = 0; i <= 128; ++i) {
        const std::string& key = map[static_cast<std::size_t>(i)].name;
        v[static_cast<std::size_t>(112 + i)].writable = true;
        if (!key.empty()) set(112 + i, "hold_" + key, T::integer, 0, true);
    }
    const char* directions[] = {"up", "down", "left", "right"};
    // For d = 2 this names 243 joy_left, 377 joy_left_presses and 510 joy_left_code; the first two
    // are writable counters, the code variable is read only.
    for (int d = 0; d < 4; ++d) {
        set(241 + d, std::string("joy_") + directions[d], T::integer, 16, true);
        set(375 + d, std::string("joy_") + directions[d] + "_presses", T::integer, 16, true);
        set(508 + d, std::string("joy_") + directions[d] + "_code", T::integer, 16);
    }
    set(245, "joy_button", T::integer, 512, true);
    set(379, "joy_button_presses", T::integer, 512, true);
    set(512, "joy_button_code", T::integer, 512);
    // Only 128 press slots (246..373) against 129 hold slots; unnamed press slots are still
    // writable, while their 380 + i counterparts stay unnamed and read only. Index 3 gives 249
    // presses_mouse_middle and 383 code_mouse_middle.
    for (int i = 0; i < 128; ++i) {
        const std::string& key = map[static_cast<std::size_t>(i)].name;
        v[static_cast<std::size_t>(246 + i)].writable = true;
        if (key.empty()) continue;
        set(246 + i, "presses_" + key, T::integer, 0, true);
        set(380 + i, "code_" + key);
    }
    return v;
}

}  // namespace

const std::array<InputMapEntry, input_code_map_size>& input_code_map() {
    // Built on the first call; later calls return the same object, so references to it stay valid.
    static const auto map = build_input_map();
    return map;
}

const std::vector<SystemVariable>& system_variables() {
    static const auto table = build_system_variables();
    return table;
}

const SystemVariable* find_system_variable(std::string_view name) {
    // Built once from the finished table; std::less<> lets find take a string_view without
    // building a string. Unnamed slots are left out, and emplace keeps the first of a repeated
    // name, which is the lower number.
    static const auto index = [] {
        std::map<std::string, int, std::less<>> m;
        for (const SystemVariable& s : system_variables()) {
            if (!s.name.empty()) m.emplace(s.name, s.number);
        }
        return m;
    }();
    auto it = index.find(name);
    if (it == index.end()) return nullptr;
    // The stored number doubles as the table index because build_system_variables gives slot n the
    // number n.
    return &system_variables()[static_cast<std::size_t>(it->second)];
}

const std::array<std::string_view, crt_error_text_count>& crt_error_texts() {
    // Texts by position, with Unknown error at positions that have no specific text; any positions
    // past these initialisers would be empty views.
    static const std::array<std::string_view, crt_error_text_count> texts = {
        "No error", "Operation not permitted", "No such file or directory", "No such process",
        "Interrupted function call", "Input/output error", "No such device or address",
        "Arg list too long", "Exec format error", "Bad file descriptor", "No child processes",
        "Resource temporarily unavailable", "Not enough space", "Permission denied",
        "Bad address", "Unknown error", "Resource device", "File exists",
        "Improper link", "No such device", "Not a directory", "Is a directory",
        "Invalid argument", "Too many open files in system", "Too many open files",
        "Inappropriate I/O control operation", "Unknown error", "File too large",
        "No space left on device", "Invalid seek", "Read-only file system", "Too many links",
        "Broken pipe", "Domain error", "Result too large", "Unknown error",
        "Resource deadlock avoided",
    };
    return texts;
}

}  // namespace nv
