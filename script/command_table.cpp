/*
 * Builds, once, the table of command definitions indexed by opcode. Each entry has a name,
 * parameter definitions whose position in the list is the parameter id, a role and a range-check
 * kind for each, and the list of positional ids. command_table builds the table on first use and
 * keeps it in a function-local static; find_command and find_param search it by name. Placeholders
 * named unused plus their position keep later ids where they belong. Roles decide, through
 * ParamDef::eval, whether an argument is evaluated as an integer, evaluated as text or kept raw.
 * Opcodes not set here stay default-constructed.
 */
#include "script/command_table.h"

#include <initializer_list>
#include <string>

namespace nv {

// Number and variable roles evaluate as integers, and text and label roles as text. Every other
// role, such as any, target, unused or bytes, stays raw.
EvalKind ParamDef::eval() const {
    switch (role) {
    case ParamRole::number:
    case ParamRole::variable: return EvalKind::integer;
    case ParamRole::text:
    case ParamRole::label: return EvalKind::string;
    default: return EvalKind::raw;
    }
}

namespace {

using R = ParamRole;

// Check kinds used below (ranges checked by argument evaluation).
constexpr std::uint8_t at_least_0 = 1, at_least_1 = 2, flag = 3, zero_to_2 = 4;
// Kinds 3 to 22 index the range table at kind - 3, so blend_modes allows 0..18, block_numbers
// 1..1024 and input_codes 0..1024. Kind 24 allows 0..0xFFFFFF, 23 allows the same plus -1, and 27
// allows 0..3. flag and zero_to_2 map to 0..1 and 0..2, and kinds 1 and 2 are the lower bounds 0
// and 1.
constexpr std::uint8_t blend_modes = 10, rgb = 24, rgb_or_minus_1 = 23, block_numbers = 15;
constexpr std::uint8_t input_codes = 14, window_number = 27;

// Only number parameters take a check kind; the other helpers always pass 0.
ParamDef num(std::string name, std::uint8_t check = 0) { return {std::move(name), R::number, check}; }
ParamDef txt(std::string_view name) { return {std::string(name), R::text, 0}; }
ParamDef var(std::string_view name) { return {std::string(name), R::variable, 0}; }
ParamDef any(std::string_view name) { return {std::string(name), R::any, 0}; }
ParamDef target(std::string_view name) { return {std::string(name), R::target, 0}; }
ParamDef label(std::string_view name) { return {std::string(name), R::label, 0}; }

// A placeholder is named after its own id, and find_param never matches it.
ParamDef unused(int id) { return {"unused" + std::to_string(id), R::unused, 0}; }

// With no positional list given, every parameter except unused and target ones becomes positional,
// in id order. An explicit empty list is treated the same way.
CommandDef cmd(std::string_view name, std::vector<ParamDef> params, std::vector<int> positional = {}) {
    CommandDef c;
    c.name = name;
    c.assigned = true;
    c.params = std::move(params);
    if (positional.empty()) {
        for (std::size_t i = 0; i < c.params.size(); ++i) {
            const R role = c.params[i].role;
            if (role != R::unused && role != R::target) positional.push_back(static_cast<int>(i));
        }
    }
    c.positional = std::move(positional);
    return c;
}

// Appends prefix1..prefixN in order: "int" with 3 gives int1, int2, int3 at the next three ids.
void append_run(std::vector<ParamDef>& params, std::string_view prefix, R role, int count,
                std::uint8_t check = 0) {
    for (int k = 1; k <= count; ++k) {
        params.push_back({std::string(prefix) + std::to_string(k), role, check});
    }
}

// Pads with placeholders until the list has id entries, so the next parameter added gets that id.
void pad_to(std::vector<ParamDef>& params, int id) {
    while (static_cast<int>(params.size()) < id) params.push_back(unused(static_cast<int>(params.size())));
}

// Ten number parameters value0..value9, all positional. Opcodes 0, 14, 52, 53, 54, 59, 71 and 83
// share this definition and its name.
CommandDef eval_only() {
    std::vector<ParamDef> p;
    for (int i = 0; i < 10; ++i) p.push_back(num("value" + std::to_string(i)));
    return cmd("eval_only", std::move(p));
}

// Assigned but with no name or parameters. find_command returns -1 for an empty name before
// searching, so such slots are never found by name.
CommandDef empty_slot() {
    CommandDef c;
    c.assigned = true;
    return c;
}

std::vector<CommandDef> build_table() {
    std::vector<CommandDef> t(opcode_count);  // unassigned unless set below

    t[0] = eval_only();
    // The weights of the layer command take no range check: the command itself keeps
    // arithmetic within 0..256, and a script may store any value outright.
    t[1] = cmd("layer_create",
               {txt("path"), num("visible"), num("opacity"), num("x"), num("y"),
                num("width"), num("height"), num("order"), unused(8), unused(9), unused(10),
                unused(11), num("reserved"), num("capture"), num("d3d_int1"), num("d3d_int2"),
                num("d3d_int3"), num("d3d_int4"), num("d3d_real1"), num("d3d_real2"),
                num("d3d_real3"), num("d3d_int5"), num("d3d_int6"), num("d3d_level"),
                num("d3d_color"), num("d3d_mode"), txt("d3d_text"), num("d3d_amount"),
                num("keep_buffer", flag), txt("file"), txt("share"), txt("mask_image"),
                unused(32), num("mask_progress"), txt("mask_name"), num("mask_softness"),
                num("blend_mode", blend_modes)});
    // Only path, dest and dest2 (ids 0 to 2) are positional; the operation parameters are not.
    t[2] = cmd("layer_edit",
               {txt("path"), txt("dest"), txt("dest2"), unused(3), any("value"), txt("text"),
                num("x0"), num("y0"), num("x1"), num("y1"), num("dest_width"),
                num("dest_height"), num("x0_100"), num("y0_100"), num("x1_100"), num("y1_100"),
                num("dest_width_100"), num("dest_height_100"), num("scale_nearest"),
                num("scale_bilinear"), num("scale_bicubic"), num("scale_reduce"),
                num("scale_bicubic2"), num("rotate"), unused(24), num("saturation"),
                num("tone"), num("sepia"), num("draw"), num("merge"), num("draw_masked"),
                num("difference"), num("common"), num("trim"), num("margins"),
                num("brightness"), num("threshold"), num("flip"), num("mirror"), num("mosaic"),
                num("blur"), num("shuffle"), num("negative"), num("fill"), num("set_alpha"),
                num("fill_argb"), num("text_style"), num("draw_text"), num("copy_display"),
                num("copy"), num("swap"), num("swap_display"), num("refill_sprites")},
               {0, 1, 2});
    // A single text parameter, so the default positional list is {0}.
    t[3] = cmd("layer_delete", {txt("path")});
    // Positional ids are path (0) and dest (19).
    t[4] = cmd("layer_query",
               {txt("path"), num("exists"), num("visible"), num("opacity"), num("x"), num("y"),
                num("order"), unused(7), num("mask_progress"), num("mask_name"),
                num("mask_softness"), num("blend_mode"), num("width"), num("height"),
                num("color_at_window"), num("alpha_at_window"), num("pixel_at_window"),
                num("color_at"), num("box_edge"), var("dest"), num("px"), num("py")},
               {0, 19});
    t[5] = cmd("clipboard_set", {num("enable"), txt("text")});
    t[6] = cmd("clipboard_get", {num("enable"), var("dest")});
    t[7] = cmd("file_to_vars", {txt("file"), num("line"), var("dest")});
    t[8] = cmd("file_count", {txt("file"), num("line"), num("fields"), var("dest")});
    // Opcode 9 is assigned with no definition.
    t[9] = empty_slot();
    {
        // pad_to places unused2..unused8 after text and caption, so initial lands at id 9 and the
        // run from 12 follows.
        std::vector<ParamDef> p{txt("text"), txt("caption")};
        pad_to(p, 9);
        p.insert(p.end(), {txt("initial"), var("input_dest"), var("result_dest"), unused(12),
                           num("ok_cancel"), num("yes_no"), num("yes_no_cancel"), num("input"),
                           num("max_length"), num("default_button"), num("icon")});
        t[10] = cmd("input_dialog", std::move(p), {0, 1});
    }
    // The target is left out of the default positional list, which is then {0}.
    t[11] = cmd("block_else", {any("condition"), target("next")});
    t[12] = cmd("end_engine", {num("restart")});
    {
        std::vector<ParamDef> p{unused(0), unused(1)};
        append_run(p, "switch", R::number, 98);
        // ids 0 and 1 are placeholders, and switch1..switch98 take ids 2 to 99, filling all
        // parameter_id_count ids.
        t[13] = cmd("error_checks", std::move(p));
    }
    t[14] = eval_only();
    // Only the two file names are positional.
    t[15] = cmd("file_ops",
                {txt("file"), txt("dest_file"), txt("folder"), num("make_folder"), num("copy"),
                 num("delete"), num("run"), num("run_wait"), txt("arguments"), num("quality"),
                 txt("layer"), num("bmp"), num("png"), num("jpeg"), num("image_group"),
                 num("sound_group")},
                {0, 1});
    // Positional ids are file (1) and dest (7); folder at id 0 is not positional.
    t[16] = cmd("file_find",
                {txt("folder"), txt("file"), txt("image"), txt("sound"), num("exists"),
                 num("size"), num("program"), var("dest")},
                {1, 7});
    t[17] = cmd("flash_open",
                {txt("file"), num("create"), num("x"), num("y"), num("width"), num("height"),
                 num("value")});
    t[18] = cmd("flash_close", {});
    // Only dest, id 9, is positional.
    t[19] = cmd("flash_query",
                {num("playing"), num("root_value"), num("x"), num("y"), num("width"),
                 num("height"), num("frame"), num("value"), num("total_frames"), var("dest")},
                {9});
    // Both parameters are kept raw for the handler.
    t[20] = cmd("dim_float", {any("var"), any("value")});
    // color takes 0..0xFFFFFF and color2 the same range or -1; other values report through
    // check_argument.
    t[21] = cmd("font_set",
                {num("slot"), num("face_number"), txt("face"), num("antialias"),
                 num("color", rgb), num("color2", rgb_or_minus_1), num("blend"), num("size"),
                 num("height"), num("bold")});
    // Only dest, id 16, is positional.
    t[22] = cmd("text_info",
                {num("font"), num("face_name"), num("antialias"), num("color"), num("color2"),
                 num("blend"), num("size"), num("height"), num("bold"), num("font_count"),
                 num("zero"), num("non_japanese"), num("char_width"), num("char_height"),
                 unused(14), txt("text"), var("dest")},
                {16});
    // fps must be 1 or more. Opcodes 24 to 27 are never set and stay default.
    t[23] = cmd("frame_rate", {num("fps", at_least_1), num("frame_skip")});
    t[28] = cmd("jump", {label("label")});
    {
        // The label takes id 0, and the runs of int, real and str parameters follow. The real run
        // is kept raw here, and only the label is positional.
        std::vector<ParamDef> p{label("label")};
        append_run(p, "int", R::number, max_call_values);
        append_run(p, "real", R::any, max_call_values);
        append_run(p, "str", R::text, max_call_values);
        t[29] = cmd("call", std::move(p), {0});
    }
    // Both targets are left out of the default positional list, which is {0}.
    t[30] = cmd("block_if", {any("condition"), target("next"), target("end")});
    t[31] = cmd("block_skip", {});
    t[32] = cmd("block_break", {num("count")});
    t[33] = cmd("block_continue", {num("count")});
    t[34] = cmd("block_end", {});
    t[35] = cmd("input_switches", {num("keyboard"), num("joystick"), num("mouse")});
    // Both parameters are kept raw, as in dim_float and dim_string.
    t[36] = cmd("dim_int", {any("var"), any("value")});
    t[37] = empty_slot();
    t[38] = cmd("label_exists", {label("label"), var("dest"), num("store")});
    // The target variable's role evaluates it as an integer, which leaves its variable reference
    // in the slot; the value stays raw.
    t[39] = cmd("assign", {var("target"), any("value")});
    // The block is checked to 1..1024, the same range save staging accepts.
    t[40] = cmd("save_load",
                {txt("file"), num("block", block_numbers), var("var"), txt("layer")});
    t[41] = cmd("loop_begin", {any("count"), target("end")});
    t[42] = cmd("loop_break", {num("count")});
    t[43] = cmd("loop_continue", {num("count")});
    t[44] = cmd("loop_end", {});
    // Opcode 45 is never set. Positional ids are dest, x and y.
    t[46] = cmd("math",
                {var("dest"), any("x"), any("y"), txt("text"), num("sin"), num("asin"),
                 num("sinh"), num("cos"), num("acos"), num("cosh"), num("tan"), num("atan"),
                 num("atan2"), num("tanh"), num("value"), num("abs"), num("exp"), num("log"),
                 num("log10"), num("pow"), num("random"), num("crc32")},
                {0, 1, 2});
    t[47] = cmd("placement_compute", {var("ints"), var("reals")});
    t[48] = cmd("menu_item",
                {txt("path"), txt("caption"), num("order"), num("shown"), num("enabled"),
                 num("checked"), num("command")});
    t[49] = cmd("popup_menu", {txt("path"), num("show")});
    t[50] = cmd("menu_delete", {txt("path")});
    t[51] = cmd("menu_query",
                {var("dest"), txt("path"), num("caption"), num("exists"), num("order"),
                 num("shown"), num("enabled"), num("checked"), num("command")},
                {0, 1});
    t[52] = eval_only();
    t[53] = eval_only();
    t[54] = eval_only();
    // mode must be 0, 1 or 2.
    t[55] = cmd("cursor",
                {num("mode", zero_to_2), num("hide_delay"), num("reveal_move"),
                 num("reveal_button"), num("reveal_wheel"), num("x"), num("y"), num("shape"),
                 num("hot_x"), num("hot_y"), txt("layer")});
    t[56] = cmd("movie_play",
                {txt("file"), num("play"), num("x"), num("y"), num("width"), num("height"),
                 num("volume")});
    t[57] = cmd("movie_stop", {});
    // Only dest, id 7, is positional.
    t[58] = cmd("video_query",
                {num("playing"), num("x"), num("y"), num("width"), num("height"),
                 num("volume"), txt("mpeg_kind"), var("dest")},
                {7});
    t[59] = eval_only();
    t[60] = empty_slot();
    t[61] = cmd("registry_read", {txt("key"), txt("value_name"), var("dest")});
    {
        std::vector<ParamDef> p;
        append_run(p, "int", R::number, max_call_values);
        append_run(p, "real", R::any, max_call_values);
        append_run(p, "str", R::text, max_call_values);
        // Passing {} gives the same result as passing nothing, so every int, real and str
        // parameter is positional.
        t[62] = cmd("return", std::move(p), {});
    }
    t[63] = empty_slot();
    // Only a target, so the default positional list is empty.
    t[64] = cmd("message_end", {target("position")});
    t[65] = empty_slot();
    t[66] = empty_slot();
    t[67] = empty_slot();
    // Opcode 68 is never set. save_write takes the same parameters and block check as save_load.
    t[69] = cmd("save_write",
                {txt("file"), num("block", block_numbers), var("var"), txt("layer")});
    t[70] = cmd("save_cache_clear", {});
    t[71] = eval_only();
    t[72] = cmd("sound_set",
                {txt("path"), num("enable"), txt("file"), num("play"), num("pause"),
                 num("fade"), num("start"), num("loop_start"), num("end"), num("loops"),
                 num("volume"), num("pan"), num("frequency")});
    t[73] = cmd("sound_delete", {txt("path")});
    // Positional ids are path (0) and dest (22).
    t[74] = cmd("sound_query",
                {txt("path"), num("loaded"), num("enabled"), num("playing"), num("paused"),
                 num("volume"), num("pan"), num("frequency"), num("file_name"), num("format"),
                 num("start"), num("loop_start"), num("end"), num("loops"), num("passes"),
                 num("position_ms"), num("length"), num("channels"), num("bits"), num("rate"),
                 num("bytes_per_second"), num("bytes_per_second2"), var("dest")},
                {0, 22});
    t[75] = cmd("dim_string", {any("var"), any("value")});
    t[76] = cmd("timer_control",
                {num("close_option"), num("never_pause"), num("timer1"), num("timer2"),
                 num("timer3"), num("timer4")});
    {
        // Unlike call, the real run here has the number role, so those arguments are evaluated as
        // integers.
        std::vector<ParamDef> p{txt("path"), num("run1"), num("run2"), num("order")};
        append_run(p, "int", R::number, max_call_values);
        append_run(p, "real", R::number, max_call_values);
        append_run(p, "str", R::text, max_call_values);
        p.insert(p.end(), {label("label"), txt("snapshot"), unused(36), num("repeat_pass")});
        // Positional ids are path (0) and 34.
        t[77] = cmd("thread_start", std::move(p), {0, 34});
    }
    t[78] = cmd("thread_delete", {txt("path")});
    // Positional ids are path and dest.
    t[79] = cmd("thread_info",
                {txt("path"), var("dest"), num("exists"), num("run1"), num("run2"),
                 num("order"), num("script_name"), num("script_number"), num("line"),
                 num("caller_script_name"), num("caller_script_number"), num("caller_line"),
                 num("message_pos1"), num("message_pos2"), unused(14), unused(15),
                 num("block_depth"), num("call_depth"), num("loop_depth"), num("snapshot")},
                {0, 1});
    // The eight input parameters are checked to 0..1024, and delay must not be negative.
    t[80] = cmd("message_settings",
                {txt("layer"), num("display"), num("advance1", input_codes),
                 num("advance2", input_codes), num("advance3", input_codes),
                 num("advance4", input_codes), num("skip1", input_codes),
                 num("skip2", input_codes), num("skip3", input_codes),
                 num("skip4", input_codes), num("delay", at_least_0), num("new_line"),
                 num("new_page"), num("line_break"), num("page_break"), num("click_wait"),
                 num("clear"), num("end_new_line"), num("end_new_page"),
                 num("end_click_wait")});
    // Id 0 is a placeholder; only dest (8) is positional.
    t[81] = cmd("message_query",
                {unused(0), num("display"), num("pen_x"), num("pen_y"), num("click_waiting"),
                 num("end_new_line"), num("end_new_page"), num("end_click_wait"), var("dest")},
                {8});
    t[82] = cmd("tray_icon", {num("show"), txt("tooltip"), txt("layer"), txt("menu")});
    t[83] = eval_only();
    // Positional ids are source and dest.
    t[84] = cmd("array_op",
                {var("source"), var("dest"), num("delete_chars"), num("substring"),
                 num("start"), num("length"), num("convert"), num("upper_ascii"), num("upper"),
                 num("normalize_path"), num("lower"), num("to_full_width"),
                 num("to_half_width"), num("resize"), num("insert"), num("remove")},
                {0, 1});
    t[85] = cmd("var_query",
                {var("source"), var("dest"), num("type"), num("char_width"),
                 num("dimensions"), num("dim1"), num("dim2"), num("dim3"), num("dim4"),
                 num("dim5"), num("dim6"), num("dim7"), num("dim8"), num("length"),
                 num("search"), num("find_int"), num("find_real"), txt("find_text"),
                 num("search_start")},
                {0, 1});
    // The single value is kept raw.
    t[86] = cmd("message_value", {any("value")});
    // Both waits must not be negative.
    t[87] = cmd("wait", {num("frames", at_least_0), num("ms", at_least_0)});
    // The window number is checked to 0..3 by kind 27; only it is positional.
    t[88] = cmd("window_mode",
                {num("window", window_number), txt("title"), num("alpha"), num("shown"),
                 num("x"), num("y"), num("z_order"), num("screen_width"), num("screen_height"),
                 num("client_width"), num("client_height"), num("foreground"),
                 num("maximize_box"), num("full_screen"), num("minimize"),
                 num("toggle_maximized"), num("maximize_allowed"), num("minimize_allowed"),
                 num("close_reason"), num("flash_count"), num("flash_interval"), txt("layer"),
                 txt("menu"), txt("shape_layer"), txt("drag_layer"), num("resizable")},
                {0});
    t[89] = cmd("window_hide", {num("window", window_number)});
    // Positional ids are window and dest, and id 9 is a placeholder.
    t[90] = cmd("window_query",
                {num("window", window_number), var("dest"), num("exists"), num("alpha"),
                 num("shown"), num("active"), num("title"), num("x"), num("y"), unused(9),
                 num("screen_width"), num("screen_height"), num("client_width"),
                 num("client_height"), num("monitor"), num("full_screen"), num("maximized"),
                 num("minimized")},
                {0, 1});
    // A bytes-role parameter, written out because no helper makes one; it is kept raw.
    t[91] = cmd("message_text", {{"text", R::bytes, 0}});
    t[92] = cmd("image_set", {txt("layer"), txt("file"), num("entry")});
    t[93] = cmd("image_set_free", {});
    t[94] = cmd("image_set_query",
                {var("dest"), num("count"), num("header16"), num("header20"), num("header24")},
                {0});
    // Commands the engine cannot run yet. A test keeps this list equal to the opcodes without a
    // handler: take a command out when its handler lands.
    for (int op : std::initializer_list<int>{}) {  // none today
        // The body runs once for each listed opcode, which must be an index of t.
        t[static_cast<std::size_t>(op)].implemented = false;
    }
    return t;
}

}  // namespace

const std::vector<CommandDef>& command_table() {
    // Built on the first call, with initialization done once even if several threads reach it;
    // later calls return the same vector.
    static const std::vector<CommandDef> table = build_table();
    return table;
}

// Searches in opcode order and returns the first match, so "eval_only" gives 0.
int find_command(std::string_view name) {
    if (name.empty()) return -1;
    const auto& t = command_table();
    for (int op = 0; op < opcode_count; ++op) {
        if (t[static_cast<std::size_t>(op)].name == name) return op;
    }
    return -1;
}

// The result is the parameter's id. Placeholders are skipped, so "unused3" gives -1 even where a
// parameter has that name.
int find_param(const CommandDef& command, std::string_view name) {
    for (std::size_t i = 0; i < command.params.size(); ++i) {
        if (command.params[i].role != ParamRole::unused && command.params[i].name == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace nv
