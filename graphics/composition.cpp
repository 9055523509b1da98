// Folder composition: dirty rectangle, occluder search, clearing, and one blend job per child.
#include "graphics/composition.h"

#include <algorithm>
#include <string>

#include "engine/engine.h"
#include "engine/error_report.h"
#include "graphics/layer_record.h"
#include "graphics/composition_batch.h"
#include "graphics/layer_tree.h"
#include "graphics/worker_pool.h"

namespace nv {

namespace {

// The child's pixels that exist: the record's size, cut to its buffer should the two ever
// disagree, so that no row or column is read past the store.
struct ChildExtent {
    std::int64_t width;
    std::int64_t height;
};

ChildExtent extent_of(const LayerRecord& c) {
    std::int64_t w = c.width;
    std::int64_t h = c.height;
    if (c.has_pixels()) {
        w = std::min<std::int64_t>(w, c.pixels->width);
        h = std::min<std::int64_t>(h, c.pixels->height);
    }
    return {w, h};
}

bool covers(const LayerRecord& c, const LayerRect& d) {
    const ChildExtent size = extent_of(c);
    return c.x <= d.x0 && c.y <= d.y0 && c.x + size.width - 1 >= d.x1 && c.y + size.height - 1 >= d.y1;
}

bool is_occluder(const LayerRecord& c, const LayerRect& d) {
    // A child without pixels draws nothing, so it cannot hide what lies behind it.
    return c.visible == 1 && c.blend_mode == blend_normal && c.opacity == 256 && c.alpha_flag == 0 &&
           (c.mask_name.empty() || c.mask_progress == 256) && c.has_pixels() && covers(c, d);
}

void clamp_to_buffer(LayerRect& d, std::int64_t width, std::int64_t height) {
    d.x0 = std::clamp<std::int64_t>(d.x0, 0, std::max<std::int64_t>(width - 1, 0));
    d.x1 = std::min(std::max<std::int64_t>(d.x1, 0), width - 1);
    d.y0 = std::clamp<std::int64_t>(d.y0, 0, std::max<std::int64_t>(height - 1, 0));
    d.y1 = std::min(std::max<std::int64_t>(d.y1, 0), height - 1);
}

// Queues the drawing of one child into the folder's buffer over the dirty rectangle. Returns -1
// after an error.
int draw_child(Engine& e, CgBuffer& target, const LayerRect& d, const TreeNode& node, const LayerRecord& c,
               CompositionBatch& batch) {
    const ChildExtent size = extent_of(c);
    if (!c.visible || c.opacity == 0 || (!c.mask_name.empty() && c.mask_progress == 0)) return 0;
    if (!(c.x <= d.x1 && c.y <= d.y1 && c.x + size.width > d.x0 && c.y + size.height > d.y0)) return 0;

    const std::int64_t dx0 = std::max(c.x, d.x0);
    const std::int64_t dy0 = std::max(c.y, d.y0);
    const std::int64_t dx1 = std::min(c.x + size.width - 1, d.x1);
    const std::int64_t dy1 = std::min(c.y + size.height - 1, d.y1);
    const int run_width = static_cast<int>(dx1 - dx0 + 1);
    const int rows = static_cast<int>(dy1 - dy0 + 1);
    const int sx = static_cast<int>(dx0 - c.x);
    const int sy = static_cast<int>(dy0 - c.y);

    const LayerRecord* mask = nullptr;
    if (!c.mask_name.empty()) {
        std::string path;
        if (normalise_layer_path(e, c.mask_name, path) == PathStatus::error) return -1;
        if (const TreeNode* m = find_layer_quietly(e, path, LayerKind::image)) mask = layer_of(*m);
    }
    if (!c.has_pixels()) return 0;

    const bool masked = mask != nullptr && c.mask_progress < 256;
    Job job;
    if (c.alpha_flag == 1) job.kind = masked ? JobKind::blend_alpha_masked : JobKind::blend_alpha;
    else job.kind = masked ? JobKind::blend_opaque_masked : JobKind::blend_opaque;
    if (masked) {
        const bool same_size = mask->width == c.width && mask->height == c.height && mask->has_pixels() &&
                               mask->pixels->width >= size.width && mask->pixels->height >= size.height;
        if (!same_size) {
            report_error_at(100310, true, node.name, c.width, c.height, c.mask_name, mask->width, mask->height);
            return -1;
        }
        // Opacity and the weights are clamped to their defined range: other values have no
        // defined look, and the routines must not weigh pixels beyond full.
        build_mask_ramp(e.layers.mask_ramp, c.mask_progress, c.mask_softness, std::clamp<int>(c.opacity, 0, 256));
        job.mask = mask->pixels->row(sy) + 4 * static_cast<std::size_t>(sx);
        job.mask_pitch = mask->pixels->pitch();
        job.ramp = e.layers.mask_ramp.data();
    }
    job.dst = target.row(static_cast<int>(dy0)) + 4 * static_cast<std::size_t>(dx0);
    job.dst_pitch = target.pitch();
    job.src = c.pixels->row(sy) + 4 * static_cast<std::size_t>(sx);
    job.src_pitch = c.pixels->pitch();
    job.bytes = 4 * static_cast<std::size_t>(run_width);
    job.source = &c;
    // Modes beyond the defined ones have no routines; they are drawn as normal drawing.
    job.blend_mode = c.blend_mode < blend_mode_count ? c.blend_mode : blend_normal;
    job.tables = &e.graphics.routines.blend;
    batch.add(job, static_cast<int>(dy0), rows, masked ? e.layers.mask_ramp.data() : nullptr);
    return 0;
}

}  // namespace

void build_mask_ramp(std::array<std::int32_t, 256>& ramp, int progress, int softness, int opacity) {
    for (int m = 0; m < 256; ++m) {
        std::int32_t entry;
        if (softness == 256) {
            entry = m < 256 - progress ? 0 : 256;
        } else {
            const std::int64_t raw = ((static_cast<std::int64_t>(m) * softness) >> 1) +
                                     static_cast<std::int64_t>(softness >> 1) * progress - 128LL * softness + progress;
            entry = static_cast<std::int32_t>(std::min<std::int64_t>(raw, 255)) + 1;
        }
        ramp[static_cast<std::size_t>(m)] = static_cast<std::int32_t>((static_cast<std::int64_t>(entry) * opacity) >> 8);
    }
}

int compose_folder(Engine& e, TreeNode& folder, bool nested) {
    LayerRecord* r = layer_of(folder);
    if (r == nullptr) return 0;
    r->alpha_flag = nested ? 0 : 1;
    if (!r->has_pixels() || r->dirty == 0) return 0;
    CgBuffer& target = r->pixels.write();
    // An engine that skipped start-up (tools, tests) has chosen no routines yet: it gets the
    // plain ones, which every variant matches byte for byte.
    if (e.graphics.routines.slots.fill_zero == nullptr) e.graphics.routines = plain_pixel_routines();

    LayerRect& d = r->dirty_rect;
    clamp_to_buffer(d, target.width, target.height);
    r->update_rect.grow_to_include(d);
    if (r->full_redraw) {
        r->full_redraw = 0;
        r->update_rect = r->whole_buffer();
    }
    if (d.x1 < d.x0 || d.y1 < d.y0) return 0;  // a buffer without pixels

    TreeNode* start = nullptr;
    for (TreeNode* c = folder.last_child; c != nullptr; c = c->prev) {
        const LayerRecord* cr = layer_of(*c);
        if (cr != nullptr && is_occluder(*cr, d)) {
            start = c;
            break;
        }
    }
    // The clear and the children's blends are queued and run together, band by band. What is
    // queued runs before anything that could read or write the same pixels out of order: a child
    // folder recomposed into its own buffer, or the end of composition after an error.
    CompositionBatch batch;
    if (start == nullptr) {
        Job clear;
        clear.kind = JobKind::clear_rows;
        clear.dst = target.row(static_cast<int>(d.y0)) + 4 * d.x0;
        clear.dst_pitch = target.pitch();
        clear.bytes = 4 * static_cast<std::size_t>(d.x1 - d.x0 + 1);
        clear.fill_zero = e.graphics.routines.slots.fill_zero;
        batch.add(clear, static_cast<int>(d.y0), static_cast<int>(d.y1 - d.y0 + 1));
        start = folder.first_child;
    }

    for (TreeNode* c = start; c != nullptr; c = c->next) {
        if (c->is_folder) {
            const LayerRecord* f = layer_of(*c);
            if (f != nullptr && f->has_pixels() && f->dirty != 0) batch.run(e.layers.workers);
            if (compose_folder(e, *c, true) != 0) {
                batch.run(e.layers.workers);
                return -1;
            }
        }
        const LayerRecord* cr = layer_of(*c);
        if (cr == nullptr) continue;
        if (draw_child(e, target, d, *c, *cr, batch) != 0) {
            batch.run(e.layers.workers);
            return -1;
        }
    }
    batch.run(e.layers.workers);
    return 0;
}

}  // namespace nv
