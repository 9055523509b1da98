// CPU time the idle main loop takes per wall-clock second at 60 frames per second.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>

#include "engine/engine.h"
#include "engine/main_loop.h"
#include "engine/subsystems.h"
#include "host/headless/headless_host.h"

namespace {

// User plus system CPU time of the whole process in seconds, so time spent on every thread counts;
// 1 s and 250000 µs give 1.25.
double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void IdleMainLoop(benchmark::State& state) {
    nv::host::HeadlessOptions options;
    options.real_clock = true;
    options.frames = 120;  // two seconds
    nv::host::HeadlessHost host(options);
    nv::Engine engine(host);
    nv::EngineScope scope(engine);
    engine.windows[0].client_width = 1280;
    engine.windows[0].client_height = 720;
    engine.windows[0].screen_width = 1280;
    engine.windows[0].screen_height = 720;
    nv::create_main_window(engine);
    nv::create_layer_tree(engine);
    nv::create_thread_tree(engine);

    // Holds the share from the last iteration, and Iterations(1) makes that the only one.
    double cpu_share = 0;
    for (auto _ : state) {
        const double cpu_start = cpu_seconds();
        const auto wall_start = std::chrono::steady_clock::now();
        // Restarts the frame clock from the host's current time right before the loop runs, after
        // the setup above.
        nv::reset_frame_clock(engine.clock, host.now_ms());
        nv::run_main_loop(engine);
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wall_start;
        // CPU seconds over elapsed seconds: 0.05 s of CPU over 2.0 s elapsed gives 0.025, reported
        // as 2.5 percent of one core.
        cpu_share = (cpu_seconds() - cpu_start) / wall.count();
    }
    state.counters["cpu_percent_of_one_core"] = cpu_share * 100.0;
    // The number of frames the loop ran, to compare with the 120 requested above.
    state.counters["frames"] = static_cast<double>(engine.frame_steps);
}
BENCHMARK(IdleMainLoop)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
