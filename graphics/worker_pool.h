// The composition workers: one or two threads that run the row work of a job.
#pragma once

namespace nv {

class WorkerPool {
public:
    WorkerPool() = default;
};

}  // namespace nv
