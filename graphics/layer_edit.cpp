#include "graphics/layer_edit.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include "engine/engine.h"
#include "engine/error_report.h"
#include "engine/error_texts.h"
#include "graphics/composition.h"
#include "graphics/image_effects.h"
#include "graphics/image_geometry.h"
#include "graphics/layer_tree.h"

namespace nv {

namespace {

// Bytes a buffer of w x h needs with its slack row and pixel.
std::size_t store_bytes(std::int64_t w, std::int64_t h) {
    return 4 * static_cast<std::size_t>(w) * (static_cast<std::size_t>(h) + 1) + 4;
}

// Gives the layer a new buffer and its size; both the area it covered and the one it covers
// now are marked.
void install_buffer(TreeNode& node, LayerRecord& record, std::unique_ptr<CgBuffer> buffer) {
    mark_changed(node);
    record.width = buffer->width;
    record.height = buffer->height;
    record.pixels = std::move(buffer);
    mark_changed(node);
}

// The layer that receives a result: the destination when there is one, else the target.
struct Receiver {
    TreeNode& node;
    LayerRecord& record;
    // The receiver's buffer may be written while the target's is read: it is a destination
    // with a buffer of its own.
    bool separate;
};

Receiver receiver_of(const EditLayers& layers) {
    TreeNode& node = layers.dest != nullptr ? *layers.dest : *layers.target;
    LayerRecord& record = *layer_of(node);
    const LayerRecord& target = *layer_of(*layers.target);
    const bool separate = layers.dest != nullptr && &record != &target && record.has_pixels();
    return {node, record, separate};
}

bool works_in_place(AreaFilter filter, ColourFilter colour) {
    return filter == AreaFilter::colour &&
           (colour == ColourFilter::threshold || colour == ColourFilter::fill_opaque ||
            colour == ColourFilter::set_alpha || colour == ColourFilter::fill_argb);
}

void copy_display_attributes(const LayerRecord& from, LayerRecord& to) {
    to.visible = from.visible;
    to.opacity = from.opacity;
    to.x = from.x;
    to.y = from.y;
    to.mask_progress = from.mask_progress;
    to.mask_softness = from.mask_softness;
    to.blend_mode = from.blend_mode;
    to.alpha_flag = from.alpha_flag;
    to.mask_name = from.mask_name;
    to.d3d_text = from.d3d_text;
    to.gif_frames.reset();
}

// The area filters that write a buffer of the area's size.
void filter_into(Engine& e, AreaFilter filter, ColourFilter colour, std::int64_t value, const CgBuffer& from,
                 const ImageArea& area, CgBuffer& out) {
    const int amount = static_cast<int>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
    switch (filter) {
    case AreaFilter::colour: return filter_area(colour, value, from, area, out, 0, 0);
    case AreaFilter::flip: return flip_area(from, area, out);
    case AreaFilter::mirror: return mirror_area(from, area, out);
    case AreaFilter::blur: return box_blur(from, area, amount, out);
    case AreaFilter::mosaic:
        copy_area(from, area, out);
        return mosaic(out, amount);
    case AreaFilter::shuffle:
        copy_area(from, area, out);
        return shuffle_pixels(out, amount, e.random);
    case AreaFilter::copy:
    case AreaFilter::copy_display: return copy_area(from, area, out);
    }
}

}  // namespace

int find_edit_layers(Engine& e, std::string_view target_path, const std::string* dest_path,
                     const std::string* dest2_path, std::string_view command_name, EditLayers& out) {
    out = {};
    std::string path;
    const PathStatus status = normalise_layer_path(e, target_path, path);
    if (status == PathStatus::error) return -1;
    TreeNode* target = find_layer(e, path, status == PathStatus::folder ? LayerKind::folder : LayerKind::image);
    if (target == nullptr) return e.quit_request ? -1 : 0;  // a folder on the way may be missing
    LayerRecord* t = layer_of(*target);
    if (t == nullptr) return 0;
    if (target->is_folder) {
        // The folder's buffer becomes the source: bring all of it up to date first.
        t->full_redraw = 1;
        t->dirty = 1;
        t->dirty_rect = t->whole_buffer();
        if (compose_folder(e, *target, false) != 0) return -1;
    }
    TreeNode* found[2] = {nullptr, nullptr};
    const std::string* paths[2] = {dest_path, dest2_path};
    for (int i = 0; i < 2; ++i) {
        if (paths[i] == nullptr) continue;
        std::string absolute;
        const PathStatus s = normalise_layer_path(e, *paths[i], absolute);
        if (s == PathStatus::error) return -1;
        if (s == PathStatus::folder) {
            report_error_at(101291, true, command_name, *paths[i]);
            return -1;
        }
        TreeNode* node = find_layer(e, absolute, LayerKind::image);
        if (node == nullptr) {
            if (e.quit_request) return -1;
            node = create_image_layer(e, absolute, 1);
            if (node == nullptr) return -1;
        }
        if (layer_of(*node) == nullptr) make_layer_record(*node);
        mark_changed(*node);
        found[i] = node;
    }
    out = {target, found[0], found[1]};
    return 0;
}

int filter_layer(Engine& e, const EditLayers& layers, AreaFilter filter, ColourFilter colour, std::int64_t value,
                 const ImageArea& area) {
    LayerRecord& t = *layer_of(*layers.target);
    if (!t.has_pixels() || area.empty()) return 0;
    const CgBuffer& from = *t.pixels;
    const bool whole = area == whole_area(from);
    const std::uint8_t target_alpha = t.alpha_flag;
    Receiver r = receiver_of(layers);

    if (works_in_place(filter, colour) && layers.dest == nullptr) {
        CgBuffer& own = t.pixels.write();  // `from` may now be another layer's: not read below
        filter_area(colour, value, own, area, own, area.x0, area.y0);
        mark_changed(r.node);
    } else {
        std::unique_ptr<CgBuffer> out;
        if (works_in_place(filter, colour)) {
            // The destination gets the whole target with the area changed.
            out = std::make_unique<CgBuffer>(from);
            filter_area(colour, value, from, area, *out, area.x0, area.y0);
        } else {
            out = make_cleared_buffer(area.width(), area.height());
            if (!out) return -1;
            filter_into(e, filter, colour, value, from, area, *out);
        }
        install_buffer(r.node, r.record, std::move(out));
        r.record.alpha_flag = target_alpha;
    }

    const std::uint32_t written = static_cast<std::uint32_t>(value);
    if (filter == AreaFilter::colour && colour == ColourFilter::set_alpha) {
        r.record.alpha_flag = (written & 0xFF) != 0xFF || !whole ? 1 : 0;
    }
    if (filter == AreaFilter::colour && colour == ColourFilter::fill_argb) {
        r.record.alpha_flag = written <= 0xFEFFFFFFu || !whole ? 1 : 0;
    }
    if (filter == AreaFilter::copy_display && layers.dest != nullptr) {
        copy_display_attributes(t, r.record);
        mark_changed(r.node);  // at the position it took over
    }
    return 0;
}

int scale_layer(Engine& e, const EditLayers& layers, ScaleFilter filter, bool filter_known, const ScaleSource& source,
                int out_width, int out_height) {
    LayerRecord& t = *layer_of(*layers.target);
    if (!t.has_pixels()) return 0;
    Receiver r = receiver_of(layers);
    CgBuffer* out = nullptr;
    std::unique_ptr<CgBuffer> fresh;
    // A receiver's own store is reused; one it shares with other layers is left to them.
    const bool own_store = r.separate && !r.record.pixels.shared();
    if (own_store && r.record.width == out_width && r.record.height == out_height &&
        r.record.pixels->width == out_width && r.record.pixels->height == out_height) {
        out = &r.record.pixels.write();
    } else if (own_store && r.record.keep_buffer == 1 && r.record.width > out_width && r.record.height > out_height &&
               r.record.pixels->pixels.size() >= store_bytes(out_width, out_height)) {
        // The store stays; only the size it is read with changes.
        mark_changed(r.node);
        out = &r.record.pixels.write();
        out->width = out_width;
        out->height = out_height;
        r.record.width = out_width;
        r.record.height = out_height;
    } else {
        fresh = make_cleared_buffer(out_width, out_height);
        if (!fresh) return -1;
        out = fresh.get();
    }
    if (filter_known) {
        scale_image(e.layers.workers, e.graphics.routines.slots, filter, *t.pixels, source, out->pixels.data(),
                    out_width, out_height, out->pitch());
    }
    if (fresh) {
        const std::uint8_t target_alpha = t.alpha_flag;
        install_buffer(r.node, r.record, std::move(fresh));
        r.record.alpha_flag = target_alpha;
    } else {
        mark_changed(r.node);
    }
    return 0;
}

int rotate_layer(Engine&, const EditLayers& layers, std::int64_t degrees, RotationSampling sampling) {
    LayerRecord& t = *layer_of(*layers.target);
    if (!t.has_pixels()) return 0;
    const CgBuffer& from = *t.pixels;
    const std::uint8_t alpha = degrees % 180 == 0 ? t.alpha_flag : 1;
    Receiver r = receiver_of(layers);
    const std::int64_t count = static_cast<std::int64_t>(from.width) * from.height;
    if (r.separate && !r.record.pixels.shared() && static_cast<std::int64_t>(r.record.width) * r.record.height == count &&
        r.record.pixels->pixels.size() >= store_bytes(from.width, from.height)) {
        // Its width and height stay as they are: the same pixels, read with its own row length.
        rotate_image(from, degrees, sampling, r.record.pixels.write().pixels.data(), from.pitch());
        r.record.alpha_flag = alpha;
        mark_changed(r.node);
        return 0;
    }
    std::unique_ptr<CgBuffer> out = make_cleared_buffer(from.width, from.height);
    if (!out) return -1;
    rotate_image(from, degrees, sampling, out->pixels.data(), out->pitch());
    install_buffer(r.node, r.record, std::move(out));
    r.record.alpha_flag = alpha;
    return 0;
}

int draw_onto_layer(Engine& e, DrawOperation operation, TreeNode& target, TreeNode& receiving, TreeNode* mask,
                    std::int64_t x, std::int64_t y, std::int64_t value) {
    const LayerRecord* t = layer_of(target);
    LayerRecord* r = layer_of(receiving);
    const LayerRecord* m = mask != nullptr ? layer_of(*mask) : nullptr;
    if (t == nullptr || r == nullptr || !t->has_pixels() || !r->has_pixels()) return 0;
    if (operation == DrawOperation::masked && (m == nullptr || !m->has_pixels())) return 0;
    if (operation == DrawOperation::over && t->opacity <= 0) return 0;
    // The receiver's store is made its own first, so that the target and the mask are read from
    // wherever they then lie (the receiver's record itself when a layer draws onto itself).
    CgBuffer& receiver = r->pixels.write();
    DrawSettings s;
    s.source_opacity = t->opacity;
    s.target_opacity = r->opacity;
    s.mask = m != nullptr ? m->pixels.get() : nullptr;
    s.progress = static_cast<int>(std::clamp<std::int64_t>(value, -1, 255)) + 1;
    // The target is drawn with the edge it would have through its own mask.
    s.softness = t->mask_softness;
    draw_image(e.graphics.routines.slots, operation, *t->pixels, receiver, x, y, s);
    r->alpha_flag = 1;
    mark_changed(receiving);
    return 0;
}

int trim_layer(Engine&, const EditLayers& layers, int edges) {
    LayerRecord& t = *layer_of(*layers.target);
    if (!t.has_pixels()) return 0;
    const ImageArea area = trimmed_area(*t.pixels, edges);
    const std::uint8_t target_alpha = t.alpha_flag;
    Receiver r = receiver_of(layers);
    if (r.separate && !r.record.pixels.shared() && r.record.width == area.width() &&
        r.record.height == area.height() && r.record.pixels->width == area.width() &&
        r.record.pixels->height == area.height()) {
        copy_area(*t.pixels, area, r.record.pixels.write());
        mark_changed(r.node);
    } else {
        std::unique_ptr<CgBuffer> out = make_cleared_buffer(area.width(), area.height());
        if (!out) return -1;
        copy_area(*t.pixels, area, *out);
        install_buffer(r.node, r.record, std::move(out));
    }
    r.record.alpha_flag = target_alpha;
    return 0;
}

int add_canvas_margins(Engine&, const EditLayers& layers, std::int64_t left, std::int64_t top,
                       std::int64_t right, std::int64_t bottom) {
    LayerRecord& t = *layer_of(*layers.target);
    if (!t.has_pixels()) return 0;
    const CgBuffer& from = *t.pixels;
    // Margins beyond any buffer's reach are held where the sums below cannot overflow; the
    // sizes they give are refused either way.
    static constexpr std::int64_t reach = std::int64_t{1} << 40;
    const auto held = [](std::int64_t v) { return std::clamp<std::int64_t>(v, -reach, reach); };
    left = held(left);
    top = held(top);
    right = held(right);
    bottom = held(bottom);
    const std::int64_t width = left + from.width + right;
    const std::int64_t height = top + from.height + bottom;
    if (width <= 0 || height <= 0) {
        message_box("", sjis(u8"リサイズ後のサイズが不正です。"));
        return -1;
    }
    if (width > INT_MAX || height > INT_MAX) {
        report_error_at_plain(100010, true);
        return -1;
    }
    std::unique_ptr<CgBuffer> out = make_cleared_buffer(static_cast<int>(width), static_cast<int>(height));
    if (!out) return -1;
    std::uint8_t* p = out->pixels.data();
    for (std::size_t i = 0; i < out->image_bytes(); i += 4) std::memcpy(p + i, &transparent_pixel, 4);
    place_image(from, *out, left, top);
    const std::uint8_t alpha = left > 0 || top > 0 || right > 0 || bottom > 0 ? 1 : t.alpha_flag;
    Receiver r = receiver_of(layers);
    install_buffer(r.node, r.record, std::move(out));
    r.record.alpha_flag = alpha;
    return 0;
}

}  // namespace nv
