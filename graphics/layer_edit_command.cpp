// The image-processing command (opcode 2, layer_edit): reads its arguments, finds its layers
// and performs the one operation its first present selector names.
//
// Selectors are tested in a fixed order, which is not the order of their ids: the scalings and
// rotation, the colour filters and effects, the text style and text drawing (which do not end
// the testing), the drawing and comparing operations, trimming and margins, copies and swaps.
#include <algorithm>

#include "engine/engine.h"
#include "engine/error_report.h"
#include "graphics/layer_commands.h"
#include "graphics/layer_edit.h"
#include "graphics/layer_tree.h"
#include "script/arguments.h"
#include "script/commands/commands.h"
#include "script/vm_state.h"
#include "text/font_list.h"
#include "text/layer_text.h"

namespace nv {

namespace {

// The opcode under which layer_edit is installed, and whose parameter list in the program's
// command table names the parameters in error reports.
constexpr int opcode = 2;

namespace p {
// Parameter ids of the command, used as indices into the evaluated arguments; each selector id is
// also the value `perform` switches on.
constexpr int path = 0, dest = 1, dest2 = 2, value = 4, text = 5;
constexpr int x0 = 6, y0 = 7, x1 = 8, y1 = 9, dest_width = 10, dest_height = 11;
constexpr int x0_100 = 12, y0_100 = 13, x1_100 = 14, y1_100 = 15, dest_width_100 = 16, dest_height_100 = 17;
constexpr int scale_nearest = 18, scale_bilinear = 19, scale_bicubic = 20, scale_reduce = 21, scale_bicubic2 = 22;
constexpr int rotate = 23, saturation = 25, tone = 26, sepia = 27, draw = 28, merge = 29, draw_masked = 30;
constexpr int difference = 31, common = 32, trim = 33, margins = 34, brightness = 35, threshold = 36;
constexpr int flip = 37, mirror = 38, mosaic = 39, blur = 40, shuffle = 41, negative = 42, fill = 43;
constexpr int set_alpha = 44, fill_argb = 45, text_style = 46, draw_text = 47, copy_display = 48, copy = 49;
constexpr int swap = 50, swap_display = 51, refill_sprites = 52;
}  // namespace p

// Selectors are tried in this order. text_style and draw_text let the loop go on, and the first
// other selector that is present decides the single operation, so later ones are ignored even when
// given.
constexpr int test_order[] = {
    p::scale_nearest, p::scale_bilinear, p::scale_bicubic, p::scale_reduce, p::scale_bicubic2, p::rotate,
    p::saturation, p::tone, p::sepia, p::brightness, p::threshold, p::flip, p::mirror, p::mosaic, p::blur,
    p::shuffle, p::negative, p::fill, p::set_alpha, p::fill_argb, p::text_style, p::draw_text, p::draw,
    p::merge, p::draw_masked, p::difference, p::common, p::trim, p::margins, p::copy_display, p::copy,
    p::swap, p::swap_display, p::refill_sprites};

// Upper bounds for `within`. Value ranges run from 0, so a weight filter accepts 0..256. A scaled
// size must lie between 1 and 8192 pixels.
constexpr std::int64_t weight_range = 256, rgb_range = 0xFFFFFF, scale_limit = 8192;

// Integer products of script values wrap around, as script arithmetic does.
std::int64_t times_100(std::int64_t v) {
    // The multiply is done on unsigned values so that an overflow wraps as script arithmetic does
    // instead of being undefined; 5 gives 500.
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(v) * 100u);
}

// State for one run of the command. `run` fills `layers` first, then `read_rectangle` reads the
// target's size, so no other member may be called before `find_edit_layers` has found a target.
struct LayerEditCommand {
    Engine& e;
    Arguments& a;
    const std::string& name;
    EditLayers layers;
    std::int64_t value = 0;
    // The rectangle as given (unset corners from the target's size) and held inside the target.
    std::int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    PixelSpan columns_100, rows_100;
    ImageArea area;

    // `number` gives the default passed as `absent` when the parameter was not given.
    bool has(int id) const { return a.present(id); }
    std::int64_t number(int id, std::int64_t absent) { return has(id) ? a.value(id) : absent; }

    // Gives an empty name when the id lies beyond the command's parameter list.
    std::string parameter_name(int id) const {
        const auto& params = script_state(e).program.commands[static_cast<std::size_t>(opcode)].parameters;
        return static_cast<std::size_t>(id) < params.size() ? params[static_cast<std::size_t>(id)].name : std::string();
    }
    // The bounds are inclusive. Error 101000 names the command, the parameter, the value and both
    // bounds.
    int within(int id, std::int64_t v, std::int64_t min, std::int64_t max) {
        if (v >= min && v <= max) return 0;
        report_error_at(101000, true, name, parameter_name(id), v, min, max);
        return -1;
    }
    // Any of the eight corners counts, in whole pixels or in hundredths.
    bool has_rectangle() const {
        for (int id : {p::x0, p::y0, p::x1, p::y1, p::x0_100, p::y0_100, p::x1_100, p::y1_100})
            if (has(id)) return true;
        return false;
    }
    // Used by operations that take no rectangle: giving any corner is an error for them.
    int refuse_rectangle(int error) {
        if (!has_rectangle()) return 0;
        report_error_at(error, true, name);
        return -1;
    }
    int need(TreeNode* layer, int error) {
        if (layer != nullptr) return 0;
        report_error_at(error, true, name);
        return -1;
    }

    int run();
    void read_rectangle();
    int perform(int selector);
    int scale(int selector);
    int filter(int selector);
    int draw(int selector);
    int draw_text();
};

// Unset corners default to the whole target: (0, 0) to (w - 1, h - 1). The buffer's size is used
// when there is one, else the record's. The raw corners are kept for drawing and margins; `area`
// is clamped. For example, with w = 100, x0 = -5 and x1 = 150 the area's columns become 0 and 99.
// A size of 0 clamps to 0.
void LayerEditCommand::read_rectangle() {
    const LayerRecord& t = *layer_of(*layers.target);
    const std::int64_t w = t.has_pixels() ? t.pixels->width : t.width;
    const std::int64_t h = t.has_pixels() ? t.pixels->height : t.height;
    x0 = number(p::x0, 0);
    y0 = number(p::y0, 0);
    x1 = number(p::x1, w - 1);
    y1 = number(p::y1, h - 1);
    // Corners in hundredths default to the whole-pixel corners times 100, so the two ways of
    // giving a corner agree.
    columns_100 = {number(p::x0_100, times_100(x0)), number(p::x1_100, times_100(x1))};
    rows_100 = {number(p::y0_100, times_100(y0)), number(p::y1_100, times_100(y1))};
    const auto held = [](std::int64_t v, std::int64_t size) { return static_cast<int>(std::clamp<std::int64_t>(v, 0, std::max<std::int64_t>(size - 1, 0))); };
    area = {held(x0, w), held(y0, h), held(x1, w), held(y1, h)};
}

// Nearest neighbour takes whole pixels only. The other filters accept hundredths and truncate
// them. For example, dest_width_100 = 12550 gives 125 pixels, and dest_width = 300 alone gives
// 30000 hundredths and so 300 pixels.
int LayerEditCommand::scale(int selector) {
    std::int64_t out_width = 0, out_height = 0;
    if (selector == p::scale_nearest) {
        out_width = number(p::dest_width, 0);
        out_height = number(p::dest_height, 0);
        if (within(p::dest_width, out_width, 1, scale_limit) != 0) return -1;
        if (within(p::dest_height, out_height, 1, scale_limit) != 0) return -1;
    } else {
        const std::int64_t width_100 = number(p::dest_width_100, times_100(number(p::dest_width, 0)));
        const std::int64_t height_100 = number(p::dest_height_100, times_100(number(p::dest_height, 0)));
        // In hundredths: whatever gives 1..8192 whole pixels.
        if (within(p::dest_width_100, width_100, 100, scale_limit * 100 + 99) != 0) return -1;
        if (within(p::dest_height_100, height_100, 100, scale_limit * 100 + 99) != 0) return -1;
        out_width = width_100 / 100;
        out_height = height_100 / 100;
    }
    ScaleFilter filter = ScaleFilter::nearest;
    bool known = true;
    switch (selector) {
    case p::scale_nearest: break;
    // For these filters value must be 1. Any other value leaves the filter unknown and goes on to
    // the warning.
    case p::scale_bilinear: filter = ScaleFilter::bilinear; known = value == 1; break;
    case p::scale_bicubic: filter = ScaleFilter::bicubic; known = value == 1; break;
    case p::scale_bicubic2: filter = ScaleFilter::bicubic_direct; known = value == 1; break;
    default: {
        constexpr ScaleFilter reductions[] = {ScaleFilter::reduce_bilinear, ScaleFilter::reduce_points_4x4,
                                              ScaleFilter::reduce_points_2x2, ScaleFilter::reduce_box};
        // scale_reduce picks its filter by value 1..4, indexing `reductions` at value - 1.
        known = value >= 1 && value <= 4;
        if (known) filter = reductions[value - 1];
    }
    }
    if (!known) {
        report_warning_at(name + ": " + parameter_name(selector) + " has no filter " + std::to_string(value) +
                          " (value= picks the filter); the scaled pixels are left undefined");
    }
    // Every scaling reads its source rectangle in hundredths; nearest neighbour takes the whole
    // pixels they fall in.
    const auto pixel_of = [](std::int64_t v) { return v >= 0 ? v / 100 : -((-(v + 1)) / 100) - 1; };
    const ScaleSource source{{pixel_of(columns_100.first), pixel_of(columns_100.last)},
                             {pixel_of(rows_100.first), pixel_of(rows_100.last)}, columns_100, rows_100};
    return scale_layer(e, layers, filter, known, source, static_cast<int>(out_width), static_cast<int>(out_height));
}

int LayerEditCommand::filter(int selector) {
    // `colour` is read only when `filter` is AreaFilter::colour, so the other rows hold a
    // placeholder. A max of -1 skips the value check, and a non-zero rectangle_error makes that
    // filter refuse any corner.
    struct Kind {
        int id;
        AreaFilter filter;
        ColourFilter colour;
        std::int64_t max;  // of the value, from 0; -1 for none
        int rectangle_error;
    };
    static constexpr Kind kinds[] = {
        {p::saturation, AreaFilter::colour, ColourFilter::saturation, weight_range, 0},
        {p::tone, AreaFilter::colour, ColourFilter::tone, rgb_range, 0},
        {p::sepia, AreaFilter::colour, ColourFilter::sepia, rgb_range, 0},
        {p::brightness, AreaFilter::colour, ColourFilter::brightness, weight_range, 0},
        {p::threshold, AreaFilter::colour, ColourFilter::threshold, weight_range, 0},
        {p::flip, AreaFilter::flip, ColourFilter::negative, 1, 0},
        {p::mirror, AreaFilter::mirror, ColourFilter::negative, 1, 0},
        {p::mosaic, AreaFilter::mosaic, ColourFilter::negative, weight_range, 101283},
        {p::blur, AreaFilter::blur, ColourFilter::negative, weight_range, 0},
        {p::shuffle, AreaFilter::shuffle, ColourFilter::negative, weight_range, 101284},
        {p::negative, AreaFilter::colour, ColourFilter::negative, 1, 0},
        {p::fill, AreaFilter::colour, ColourFilter::fill_opaque, -1, 0},
        {p::set_alpha, AreaFilter::colour, ColourFilter::set_alpha, -1, 0},
        {p::fill_argb, AreaFilter::colour, ColourFilter::fill_argb, -1, 0},
        {p::copy_display, AreaFilter::copy_display, ColourFilter::negative, -1, 0},
        {p::copy, AreaFilter::copy, ColourFilter::negative, -1, 0},
    };
    // Every selector that reaches `filter` through `perform`'s default has a row here, so
    // `find_if` always finds a match.
    const Kind& k = *std::find_if(std::begin(kinds), std::end(kinds), [&](const Kind& c) { return c.id == selector; });
    if (k.max >= 0 && within(selector, value, 0, k.max) != 0) return -1;
    if (k.rectangle_error != 0 && refuse_rectangle(k.rectangle_error) != 0) return -1;
    if ((k.filter == AreaFilter::copy || k.filter == AreaFilter::copy_display) && need(layers.dest, 101296) != 0) return -1;
    return filter_layer(e, layers, k.filter, k.colour, value, area);
}

int LayerEditCommand::draw(int selector) {
    if (need(layers.dest, 101298) != 0) return -1;
    TreeNode& target = *layers.target;
    // Drawing places the target at the position as given, not held inside the target.
    switch (selector) {
    // Drawing uses the raw x0 and y0 as the target's position on the receiving layer, so the
    // position may be negative or lie outside the target.
    case p::draw: return draw_onto_layer(e, DrawOperation::over, target, *layers.dest, nullptr, x0, y0, value);
    case p::merge: return draw_onto_layer(e, DrawOperation::merge, target, *layers.dest, nullptr, x0, y0, value);
    case p::draw_masked:
        if (need(layers.dest2, 101298) != 0) return -1;
        // In a masked draw the first destination is the mask and the second receives the drawing.
        // Both must exist.
        return draw_onto_layer(e, DrawOperation::masked, target, *layers.dest2, layers.dest, x0, y0, value);
    case p::difference: return draw_onto_layer(e, DrawOperation::difference, target, *layers.dest, nullptr, x0, y0, value);
    default: return draw_onto_layer(e, DrawOperation::common, target, *layers.dest, nullptr, x0, y0, value);
    }
}

int LayerEditCommand::perform(int selector) {
    switch (selector) {
    case p::scale_nearest:
    case p::scale_bilinear:
    case p::scale_bicubic:
    case p::scale_reduce:
    case p::scale_bicubic2:
        return scale(selector);
    case p::rotate:
        if (refuse_rectangle(101282) != 0) return -1;
        // `value` gives the angle, and the rotate parameter's own value picks the sampling: 2 is
        // bilinear and anything else is nearest.
        return rotate_layer(e, layers, value,
                            a.value(p::rotate) == 2 ? RotationSampling::bilinear : RotationSampling::nearest);
    case p::draw:
    case p::merge:
    case p::draw_masked:
    case p::difference:
    case p::common:
        return draw(selector);
    case p::trim:
        // The four low bits choose the edges to trim, so 15 trims all of them.
        if (within(p::trim, value, 0, 15) != 0) return -1;
        return trim_layer(e, layers, static_cast<int>(value));
    case p::margins:
        // The corners as given are the four margins: left, top, right, bottom.
        return add_canvas_margins(e, layers, x0, y0, x1, y1);
    case p::swap:
    case p::swap_display:
        // A swap needs a destination and takes no rectangle.
        if (need(layers.dest, 101297) != 0 || refuse_rectangle(101281) != 0) return -1;
        swap_layers(*layers.target, *layers.dest, selector == p::swap_display ? swap_display_attributes : swap_position_only);
        return 0;
    case p::refill_sprites:
        // The sprite texture sets belong to a GPU presentation that keeps none: nothing to
        // refill, and the command goes on whatever the refill would have reported.
        return 0;
    default:
        return filter(selector);
    }
}

int LayerEditCommand::draw_text() {
    if (!has(p::text)) return -1;
    // The text is drawn at the clamped top-left corner of the area, not at the raw corner.
    draw_text_into_layer(e, *layers.target, a.text(p::text), area.x0, area.y0);
    // A quit requested while the text was drawn stops the command.
    return e.quit_request ? -1 : 0;
}

int LayerEditCommand::run() {
    // Destinations are passed only when given. An absent target path becomes an empty string,
    // which `find_edit_layers` resolves.
    const std::string* dest = has(p::dest) ? &a.text(p::dest) : nullptr;
    const std::string* dest2 = has(p::dest2) ? &a.text(p::dest2) : nullptr;
    const std::string target_path = has(p::path) ? a.text(p::path) : std::string();
    if (find_edit_layers(e, target_path, dest, dest2, name, layers) != 0) return -1;
    // A missing target is not an error: the command does nothing.
    if (layers.target == nullptr) return 0;
    read_rectangle();
    // `value` is evaluated only when given, and keeps 0 otherwise.
    if (has(p::value) && evaluate_raw_integer(e, a.slot(p::value), value) != 0) return -1;

    TextState& text = text_state(e);
    for (const int selector : test_order) {
        if (!has(selector)) continue;
        if (selector == p::text_style) {
            const std::int64_t slot = a.value(p::text_style);
            // A font slot outside 0..font_slot_count - 1 is ignored, leaving the current slot
            // unchanged.
            if (slot >= 0 && slot < font_slot_count) text.current_slot = static_cast<int>(slot);
            continue;
        }
        if (selector == p::draw_text) {
            if (draw_text() != 0) return -1;
            continue;
        }
        // The result of the first operation found ends the command.
        return perform(selector);
    }
    text.current_slot = 0;  // the text style chosen for this command ends with it
    return 0;
}

// Evaluates the arguments of opcode 2 before the command reads them, and names the command by its
// name in the program for error reports.
int layer_edit() {
    Engine& e = current_engine();
    ScriptState& s = script_state(e);
    if (evaluate_arguments(e, opcode) != 0) return -1;
    LayerEditCommand command{e, s.args, s.program.command_name(opcode), {}};
    return command.run();
}

}  // namespace

// Registers `layer_edit` under opcode 2 in the handler table.
void install_layer_edit_handler(HandlerTable& table) { table[opcode] = layer_edit; }

}  // namespace nv
