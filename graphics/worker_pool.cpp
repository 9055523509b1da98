/*
 * Starts up to two worker threads and shares out a job's rows among them. Each Worker has its own
 * mutex, condition variable and three flags. run sets start, waits for acknowledged, and once
 * every worker has its rows, waits for each one's done; work clears start and done, acknowledges,
 * runs its rows unlocked and then sets done. run_job keeps small jobs on the calling thread.
 */
#include "graphics/worker_pool.h"

#include <algorithm>
#include <system_error>

namespace nv {

WorkerPool::WorkerPool(int count) {
    count = std::clamp(count, 1, max_composition_workers);
    for (int i = 0; i < count; ++i) {
        // Held by pointer, so the Worker that the thread refers to keeps its address as workers_
        // grows.
        auto worker = std::make_unique<Worker>();
        try {
            worker->thread = std::thread(work, std::ref(*this), std::ref(*worker));
        } catch (const std::system_error&) {
            break;  // fewer workers, or none: the caller then runs the rows itself
        }
        workers_.push_back(std::move(worker));
    }
}

WorkerPool::~WorkerPool() {
    // Set before the wake-ups, so each woken worker sees it and leaves its loop.
    stopping_ = true;
    for (auto& w : workers_) {
        {
            std::lock_guard<std::mutex> guard(w->lock);
            w->start = true;
        }
        w->wake.notify_all();
    }
    for (auto& w : workers_) {
        if (w->thread.joinable()) w->thread.join();
    }
}

void WorkerPool::work(WorkerPool& pool, Worker& worker) {
    std::unique_lock<std::mutex> hold(worker.lock);
    for (;;) {
        worker.wake.wait(hold, [&worker] { return worker.start; });
        worker.start = false;
        // Clearing done before acknowledging matters: done starts true and stays true after the
        // last run, so without this the caller's wait for done could end at once.
        worker.done = false;
        worker.acknowledged = true;
        worker.wake.notify_all();
        if (pool.stopping_) break;
        // Copied under the lock, so the worker does not read w.job while running unlocked.
        const Job job = worker.job;
        hold.unlock();
        run_job_rows(job);
        hold.lock();
        worker.done = true;
        worker.wake.notify_all();
    }
    worker.done = true;
    worker.wake.notify_all();
}

void WorkerPool::run(const Job& job, int first, int end) {
    if (end <= first) return;
    const int n = size();
    if (n == 0) {
        Job alone = job;
        alone.first_row = first;
        alone.end_row = end;
        run_job_rows(alone);
        return;
    }
    // Rows 0 to 101 with two workers give a split of 50: worker 0 runs [0, 50) and worker 1 runs
    // [50, 101). With one worker, split equals end and that worker takes every row.
    const int split = first + (end - first) / n;
    for (int i = 0; i < n; ++i) {
        Worker& w = *workers_[static_cast<std::size_t>(i)];
        std::unique_lock<std::mutex> hold(w.lock);
        w.job = job;
        w.job.first_row = i == 0 ? first : split;
        w.job.end_row = i == n - 1 ? end : split;
        w.acknowledged = false;
        w.start = true;
        w.wake.notify_all();
        w.wake.wait(hold, [&w] { return w.acknowledged; });
    }
    for (auto& w : workers_) {
        std::unique_lock<std::mutex> hold(w->lock);
        w->wake.wait(hold, [&w] { return w->done; });
    }
}

// Handing rows to a worker costs a few thread switches; a run smaller than this many pixels
// is done sooner by the caller itself.
constexpr long long worker_handover_pixels = 4096;

void run_job(const std::unique_ptr<WorkerPool>& pool, const Job& job, int first, int end) {
    if (end <= first) return;
    const bool blend = job.kind == JobKind::blend_opaque || job.kind == JobKind::blend_opaque_masked ||
                       job.kind == JobKind::blend_alpha || job.kind == JobKind::blend_alpha_masked;
    const long long width = blend ? static_cast<long long>(job.bytes / 4) : job.out_width;
    // A blend job whose bytes make 64 pixels, over 63 rows, comes to 4032 pixels, under the
    // threshold, so it runs here.
    if (!pool || pool->size() == 0 || width * (end - first) < worker_handover_pixels) {
        Job inline_job = job;
        inline_job.first_row = first;
        inline_job.end_row = end;
        run_job_rows(inline_job);
        return;
    }
    pool->run(job, first, end);
}

}  // namespace nv
