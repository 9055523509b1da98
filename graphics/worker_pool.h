// The composition workers: one or two threads that run the rows of a job.
//
// The calling thread hands each worker its share of the rows with a start / acknowledge
// handshake, then waits until every worker reports done; the workers never run while the
// caller touches the buffers, so nothing else needs a lock.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "graphics/composition_jobs.h"

namespace nv {

constexpr int max_composition_workers = 2;

class WorkerPool {
public:
    explicit WorkerPool(int count);  // 1 or 2 workers
    ~WorkerPool();                   // wakes the workers, lets them leave and joins them
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    int size() const { return static_cast<int>(workers_.size()); }

    // Runs rows [first, end) of the job: worker 0 takes the first (end - first) / n rows, worker
    // 1 the rest. Returns when all are done.
    void run(const Job& job, int first, int end);

private:
    struct Worker {
        std::thread thread;
        std::mutex lock;
        std::condition_variable wake;
        bool start = false;        // the three events of the handshake
        bool acknowledged = false;
        bool done = true;
        Job job;
    };

    static void work(WorkerPool& pool, Worker& worker);

    std::vector<std::unique_ptr<Worker>> workers_;
    std::atomic<bool> stopping_{false};
};

// Runs a job on the engine's workers, or on the calling thread when there are none.
void run_job(const std::unique_ptr<WorkerPool>& pool, const Job& job, int first, int end);

}  // namespace nv
