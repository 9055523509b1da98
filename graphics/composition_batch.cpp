#include "graphics/composition_batch.h"

#include <algorithm>
#include <cstring>

#include "graphics/worker_pool.h"

namespace nv {

namespace {

// About this many destination bytes per band: well inside a core's second-level cache together
// with the source rows read alongside, and enough rows that a band is worth handing over.
constexpr std::size_t band_bytes = 96 * 1024;

// A batch smaller than this many destination pixels is done sooner by the caller itself than by
// waking a worker.
constexpr long long worker_handover_pixels = 4096;

}  // namespace

void CompositionBatch::add(const Job& job, int top, int rows, const std::int32_t* ramp) {
    if (rows <= 0) return;
    Step step{job, top, rows, 0};
    if (ramp != nullptr) {
        step.ramp_index = ramps_.size();
        ramps_.emplace_back();
        std::memcpy(ramps_.back().data(), ramp, sizeof(std::int32_t) * 256);
    }
    if (steps_.empty()) {
        top_ = top;
        bottom_ = top + rows;
    } else {
        top_ = std::min(top_, top);
        bottom_ = std::max(bottom_, top + rows);
    }
    steps_.push_back(step);
}

void CompositionBatch::run_band(int band) const {
    const int y0 = top_ + band * band_rows_;
    const int y1 = std::min(y0 + band_rows_, bottom_);
    for (const Step& step : steps_) {
        const int first = std::max(y0, step.top);
        const int end = std::min(y1, step.top + step.rows);
        if (first >= end) continue;
        Job job = step.job;
        job.first_row = first - step.top;
        job.end_row = end - step.top;
        run_job_rows(job);
    }
}

void CompositionBatch::run_bands() {
    for (int band = next_band_.fetch_add(1); band < band_count_; band = next_band_.fetch_add(1)) run_band(band);
}

void CompositionBatch::run(const std::unique_ptr<WorkerPool>& pool) {
    if (steps_.empty()) return;
    // The ramps have their final addresses only now that no more steps come.
    std::size_t widest = 0;
    long long pixels = 0;
    for (Step& step : steps_) {
        if (step.job.kind == JobKind::blend_opaque_masked || step.job.kind == JobKind::blend_alpha_masked)
            step.job.ramp = ramps_[step.ramp_index].data();
        widest = std::max(widest, step.job.bytes);
        pixels += static_cast<long long>(step.job.bytes / 4) * step.rows;
    }
    band_rows_ = static_cast<int>(std::max<std::size_t>(1, band_bytes / std::max<std::size_t>(widest, 1)));
    band_count_ = (bottom_ - top_ + band_rows_ - 1) / band_rows_;
    next_band_ = 0;
    if (!pool || pool->size() == 0 || pixels < worker_handover_pixels) {
        run_bands();
    } else {
        Job job;
        job.kind = JobKind::layer_bands;
        job.batch = this;
        pool->run(job, 0, pool->size());
    }
    steps_.clear();
    ramps_.clear();
}

}  // namespace nv
