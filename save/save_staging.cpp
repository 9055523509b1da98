/*
 * Builds records from a variable's value or a layer's picture and holds them in the engine's
 * slots, one per block number, until staged_blocks lists them for a writer and discard_staged
 * frees them. variable_payload turns a value into bytes with VariablePayloadWriter. System
 * variables are read element by element through their readers, and user variables from their
 * stored arrays. stage_variable and stage_layer pass the bytes as pieces to make_record through
 * stage. stage indexes the slot as block - 1 without a check, so callers pass a block from 1 to
 * block_limit.
 */
#include "save/save_staging.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/error_report.h"
#include "graphics/layer_record.h"
#include "script/system_variable_readers.h"
#include "script/vm_state.h"

namespace nv::save {

namespace {

// Integer payloads are written for the integer type and for any type other than real and string.
ValueType value_type(VariableType type) {
    switch (type) {
    case VariableType::real: return ValueType::real;
    case VariableType::string: return ValueType::text;
    default: return ValueType::integer;
    }
}

// Elements a whole system variable stands for: its declared sizes, each a selector.
std::int64_t selector_count(const Variable& v) {
    std::int64_t count = 1;
    for (int d = 0; d < v.dimension_count; ++d) {
        count *= std::max(v.dimensions[static_cast<std::size_t>(d)], 1);
        // The count stops at max_element_count. Dimensions {3, 0, 5} count 3 × 1 × 5 = 15, because
        // a size below 1 counts as 1.
        if (count > max_element_count) return max_element_count;
    }
    return count;
}

int system_variable_payload(Engine& e, std::int32_t number, const Variable& v, std::int64_t element, bool whole,
                            std::vector<std::uint8_t>& out) {
    // One element is written with an empty dimension list; the whole variable carries its declared
    // sizes.
    const std::span<const std::int32_t> dimensions(v.dimensions.data(), whole ? v.dimension_count : 0);
    VariablePayloadWriter w(out, value_type(v.type), dimensions);
    const std::int64_t first = whole ? 0 : element;
    const std::int64_t count = whole ? selector_count(v) : 1;
    for (std::int64_t k = first; k < first + count; ++k) {
        switch (v.type) {
        case VariableType::real: w.real(read_system_float(e, number, k)); break;
        case VariableType::string: {
            std::string text;
            // A failing string reader ends the payload with -1, and finish is then never called.
            if (read_system_string(e, number, k, text) != 0) return -1;
            w.text(text);
            break;
        }
        default: w.integer(read_system_integer(e, number, k)); break;
        }
    }
    w.finish();
    return 0;
}

int stage(Engine& e, int block, RecordKind kind, std::span<const std::span<const std::uint8_t>> pieces) {
    // Overwrites whatever the slot held; make_record builds the new record into it in place.
    Record& slot = e.save.staged[static_cast<std::size_t>(block - 1)];
    if (!make_record(kind, pieces, slot)) {
        // Emptied so the block counts as free again.
        slot.clear();
        message_box("", "Compress Error.");
        return -1;
    }
    return 0;
}

}  // namespace

bool slot_in_use(const Engine& e, int block) {
    // A block outside 1..block_limit counts as not in use instead of being indexed.
    return block >= 1 && block <= block_limit && !e.save.staged[static_cast<std::size_t>(block - 1)].empty();
}

int variable_payload(Engine& e, std::int32_t number, std::int64_t element, bool whole, std::vector<std::uint8_t>& out) {
    const Variable* v = script_state(e).variables.find(number);
    // This -1 comes with no report.
    if (v == nullptr || v->type == VariableType::none) return -1;
    if (number < first_user_variable) return system_variable_payload(e, number, *v, element, whole, out);

    const std::span<const std::int32_t> dimensions(v->dimensions.data(), whole ? v->dimension_count : 0);
    VariablePayloadWriter w(out, value_type(v->type), dimensions);
    // An element outside 0..element_count - 1, or a variable without storage, yields a zero value
    // (0, 0.0 or empty text) instead of an error. A whole variable writes its stored arrays as
    // they are.
    const bool in_range = element >= 0 && element < v->element_count && v->has_storage();
    const auto at = static_cast<std::size_t>(in_range ? element : 0);
    switch (v->type) {
    case VariableType::integer:
        if (whole) w.integers(v->integers);
        else w.integer(in_range ? v->integers[at] : 0);
        break;
    case VariableType::real:
        if (whole) w.reals(v->reals);
        else w.real(in_range ? v->reals[at] : 0.0);
        break;
    // Every type other than integer and real is written from the strings array.
    default:
        if (whole) {
            for (const std::string& text : v->strings) w.text(text);
        } else {
            w.text(in_range ? std::string_view(v->strings[at]) : std::string_view());
        }
        break;
    }
    w.finish();
    return 0;
}

int stage_variable(Engine& e, int block, std::int32_t variable, std::int64_t element, bool whole) {
    std::vector<std::uint8_t> payload;
    if (variable_payload(e, variable, element, whole, payload) != 0) return -1;
    const std::span<const std::uint8_t> pieces[] = {payload};
    return stage(e, block, RecordKind::variable, pieces);
}

int stage_layer(Engine& e, int block, const LayerRecord& layer) {
    LayerImageFields fields;
    fields.x = layer.x;
    fields.y = layer.y;
    fields.opacity = layer.opacity;
    fields.mask_progress = layer.mask_progress;
    fields.mask_softness = layer.mask_softness;
    fields.alpha_flag = layer.alpha_flag;
    fields.blend_mode = layer.blend_mode;
    fields.visible = layer.visible;
    std::span<const std::uint8_t> pixels;
    std::vector<std::uint8_t> blank;  // a layer without a picture yet is saved transparent
    if (layer.has_pixels()) {
        fields.width = layer.pixels->width;
        fields.height = layer.pixels->height;
        pixels = std::span<const std::uint8_t>(layer.pixels->pixels.data(), layer.pixels->image_bytes());
    } else {
        // Sizes are kept at least 1 so the record has pixels: a 0 × 10 layer is saved as 1 × 10,
        // which is 40 zero bytes at 4 bytes a pixel.
        fields.width = std::max(layer.width, 1);
        fields.height = std::max(layer.height, 1);
        blank.assign(static_cast<std::size_t>(fields.width) * 4 * static_cast<std::size_t>(fields.height), 0);
        pixels = blank;
    }
    // The prefix and the pixels stay two pieces, and make_record joins them into one record.
    const std::vector<std::uint8_t> prefix = layer_image_prefix(fields);
    const std::span<const std::uint8_t> pieces[] = {prefix, pixels};
    return stage(e, block, RecordKind::layer_image, pieces);
}

std::vector<StagedBlock> staged_blocks(const Engine& e) {
    std::vector<StagedBlock> blocks;
    for (int j = 1; j <= block_limit; ++j) {
        const Record& r = e.save.staged[static_cast<std::size_t>(j - 1)];
        if (!r.empty()) blocks.push_back({j, r});
    }
    return blocks;
}

void discard_staged(Engine& e) {
    // Swapping with a fresh Record releases each slot's storage as well as its contents.
    for (Record& r : e.save.staged) Record().swap(r);
}

}  // namespace nv::save
