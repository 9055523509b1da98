// The blends of one folder's children, run together. Instead of one pass over the destination
// per child, the destination is cut into bands of rows small enough to stay in the processor's
// cache, and each band gets the clear and every child's rows in drawing order before the next
// band starts; the workers take bands as they come free, so they never wait for each other
// between children and a band that many children cover costs no one worker more than its share.
//
// Every row routine works on one row alone, so drawing band by band gives the same bytes as
// drawing child by child.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/composition_jobs.h"

namespace nv {

class WorkerPool;

class CompositionBatch {
public:
    // Queues a job whose row 0 lands on destination row `top`; `ramp` (masked kinds) is copied.
    void add(const Job& job, int top, int rows, const std::int32_t* ramp = nullptr);
    bool empty() const { return steps_.empty(); }
    // Runs everything queued, on the workers when there are any, and empties the batch.
    void run(const std::unique_ptr<WorkerPool>& pool);
    // Runs bands until none is left; what each worker does with a batch job.
    void run_bands();

private:
    struct Step {
        Job job;
        int top = 0;
        int rows = 0;
        std::size_t ramp_index = 0;  // into ramps_, for the masked kinds
    };
    void run_band(int band) const;

    std::vector<Step> steps_;
    std::vector<std::array<std::int32_t, 256>> ramps_;
    int top_ = 0;
    int bottom_ = 0;
    int band_rows_ = 1;
    int band_count_ = 0;
    std::atomic<int> next_band_{0};
};

}  // namespace nv
