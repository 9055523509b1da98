// The per-row work of the job kinds.
#include "graphics/composition_jobs.h"

#include <cstring>
#include <vector>

#include "graphics/composition_batch.h"
#include "graphics/layer_record.h"

namespace nv {

namespace {

int full_opacity_index(int opacity) { return opacity >= 256 ? 1 : 0; }

void blend_rows(const Job& job) {
    const int mode = job.blend_mode;
    for (int r = job.first_row; r < job.end_row; ++r) {
        std::uint8_t* d = job.dst + job.dst_pitch * static_cast<std::size_t>(r);
        const std::uint8_t* s = job.src + job.src_pitch * static_cast<std::size_t>(r);
        // The layer's attributes are read again for every row, as the routines are chosen by them.
        const int opacity = job.source->opacity;
        switch (job.kind) {
        case JobKind::blend_opaque:
            job.tables->opaque[mode][full_opacity_index(opacity)](d, s, opacity, job.bytes);
            break;
        case JobKind::blend_alpha:
            job.tables->alpha[mode][full_opacity_index(opacity)](d, s, opacity, job.bytes);
            break;
        case JobKind::blend_opaque_masked:
        case JobKind::blend_alpha_masked: {
            const std::uint8_t* m = job.mask + job.mask_pitch * static_cast<std::size_t>(r);
            const MaskedBlendRow routine = job.kind == JobKind::blend_opaque_masked
                                               ? job.tables->opaque_masked[mode][full_opacity_index(opacity)]
                                               : job.tables->alpha_masked[mode][0];
            routine(d, s, m, job.ramp, job.source->mask_progress, job.source->mask_softness, job.bytes);
            break;
        }
        default:
            return;
        }
    }
}

void scale_nearest_rows(const Job& job) {
    for (int r = job.first_row; r < job.end_row; ++r) {
        const std::uint8_t* s = job.from + job.from_pitch * static_cast<std::size_t>(job.row_map[r]);
        std::uint8_t* o = job.out + job.out_pitch * static_cast<std::size_t>(r);
        for (int i = 0; i < job.out_width; ++i) {
            const int sx = job.column_map[i];
            if (sx >= 0) std::memcpy(o + 4 * i, s + 4 * sx, 4);
            else std::memset(o + 4 * i, 0, 4);
        }
    }
}

// Moves a towards b by w / 256, the way the blend routines do.
inline int lerp(int a, int b, int w) { return a + (((b - a) * w) >> 8); }

// A source row blended across for every output column. Reads one pixel to the right of the
// sampled one; at the last column its weight is 0 and the CG buffer's slack pixel keeps the read
// inside the store.
void bilinear_across(const Job& job, int source_row, std::uint8_t* out) {
    const std::uint8_t* in = job.from + job.from_pitch * static_cast<std::size_t>(source_row);
    for (int k = 0; k < job.out_width; ++k) {
        const int wx = job.column_pos[k] & 0xFF;
        const std::size_t sx = 4 * static_cast<std::size_t>(job.column_pos[k] >> 8);
        for (int c = 0; c < 4; ++c) out[4 * k + c] = static_cast<std::uint8_t>(lerp(in[sx + c], in[sx + 4 + c], wx));
    }
}

// Each output row is its two source rows blended across, then down. The rows blended across are
// kept: consecutive output rows mostly share them, and two slots (by row parity) never evict a
// row the same output row still needs.
void scale_bilinear_rows(const Job& job) {
    const std::size_t bytes = 4 * static_cast<std::size_t>(job.out_width);
    std::vector<std::uint8_t> across[2] = {std::vector<std::uint8_t>(bytes), std::vector<std::uint8_t>(bytes)};
    int held[2] = {-1, -1};
    const auto row_across = [&](int source_row) {
        const int slot = source_row & 1;
        if (held[slot] != source_row) {
            bilinear_across(job, source_row, across[slot].data());
            held[slot] = source_row;
        }
        return across[slot].data();
    };
    for (int r = job.first_row; r < job.end_row; ++r) {
        const int top = job.row_pos[r] >> 8;
        const int wy = job.row_pos[r] & 0xFF;
        std::uint8_t* o = job.out + job.out_pitch * static_cast<std::size_t>(r);
        const std::uint8_t* upper = row_across(top);
        if (wy == 0) {  // the row below has no weight (and at the last row lies in the slack)
            std::memcpy(o, upper, bytes);
            continue;
        }
        const std::uint8_t* lower = row_across(top + 1);
        if (job.cross_fade != nullptr) {
            job.cross_fade(o, upper, lower, wy, bytes);
        } else {
            for (std::size_t i = 0; i < bytes; ++i) o[i] = static_cast<std::uint8_t>(lerp(upper[i], lower[i], wy));
        }
    }
}

// Each output pixel is the integer average of the factor x factor source block it stands for,
// all four channels.
void reduce_box_rows(const Job& job) {
    const int f = job.factor;
    const int area = f * f;
    if (f == 2 && job.box_average != nullptr) {
        for (int r = job.first_row; r < job.end_row; ++r) {
            const std::uint8_t* top = job.from + job.from_pitch * 2 * static_cast<std::size_t>(r);
            job.box_average(job.out + job.out_pitch * static_cast<std::size_t>(r), top, top + job.from_pitch,
                            4 * static_cast<std::size_t>(job.out_width));
        }
        return;
    }
    for (int r = job.first_row; r < job.end_row; ++r) {
        const std::uint8_t* block_top = job.from + job.from_pitch * static_cast<std::size_t>(r) * static_cast<std::size_t>(f);
        std::uint8_t* o = job.out + job.out_pitch * static_cast<std::size_t>(r);
        for (int x = 0; x < job.out_width; ++x) {
            int sum[4] = {0, 0, 0, 0};
            for (int by = 0; by < f; ++by) {
                const std::uint8_t* p = block_top + job.from_pitch * static_cast<std::size_t>(by) + 4 * static_cast<std::size_t>(x) * static_cast<std::size_t>(f);
                for (int bx = 0; bx < 4 * f; ++bx) sum[bx & 3] += p[bx];
            }
            for (int c = 0; c < 4; ++c) o[4 * x + c] = static_cast<std::uint8_t>(sum[c] / area);
        }
    }
}

}  // namespace

void run_job_rows(const Job& job) {
    switch (job.kind) {
    case JobKind::clear_rows:
        for (int r = job.first_row; r < job.end_row; ++r) job.fill_zero(job.dst + job.dst_pitch * static_cast<std::size_t>(r), job.bytes);
        break;
    case JobKind::layer_bands:
        job.batch->run_bands();
        break;
    case JobKind::blend_opaque:
    case JobKind::blend_opaque_masked:
    case JobKind::blend_alpha:
    case JobKind::blend_alpha_masked:
        blend_rows(job);
        break;
    case JobKind::scale_nearest:
        scale_nearest_rows(job);
        break;
    case JobKind::scale_bilinear:
        scale_bilinear_rows(job);
        break;
    case JobKind::reduce_box:
        reduce_box_rows(job);
        break;
    default:
        break;
    }
}

}  // namespace nv
