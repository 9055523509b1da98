// The interpreter on a tight loop (loop 10000000: x += i), beside Lua 5.4 running the same
// loop when `lua5.4` is installed (bench/run.sh installs it), and Lua starting and doing
// nothing, to tell its start-up from its loop. Shared machines are noisy: each case runs ten
// times and reports its minimum beside the mean; compare the minimums.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "engine/engine.h"
#include "engine/main_loop.h"
#include "engine/subsystems.h"
#include "host/headless/headless_host.h"
#include "script/vm_state.h"
#include "tools/nvcom/compiler.h"

namespace {

constexpr const char* loop_source =
    "global int x, i = 3\n"
    "*SYSTEM_START\n"
    "loop 10000000\n"
    "  x += i\n"
    "end\n"
    "end_engine\n";

double minimum(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

void TightLoop(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        nv::host::HeadlessHost host({});
        nv::Engine engine(host);
        nv::EngineScope scope(engine);
        nv::nvcom::CompileInput input;
        input.scripts.push_back({"loop.nvs", loop_source});
        input.read_file = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
        for (nv::nvcom::NamedFile& f : nv::nvcom::compile(input)) {
            engine.storage.handed_files.push_back({f.name, std::move(f.data)});
        }
        nv::create_thread_tree(engine);
        nv::reset_stopwatch_timers(engine);
        if (nv::load_compiled_files(engine) != 0) {
            state.SkipWithError("the loop did not load");
            return;
        }
        state.ResumeTiming();
        while (!nv::frame_step(engine)) {
        }
        benchmark::DoNotOptimize(nv::script_state(engine).variables.slots[1000].integers[0]);
    }
}
BENCHMARK(TightLoop)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(10)
    ->ComputeStatistics("min", minimum)->ReportAggregatesOnly();

void RunLua(benchmark::State& state, const char* command) {
    if (std::system("command -v lua5.4 >/dev/null 2>&1") != 0) {
        state.SkipWithError("lua5.4 is not installed (bench/run.sh installs it)");
        return;
    }
    for (auto _ : state) {
        if (std::system(command) != 0) {
            state.SkipWithError("lua5.4 failed");
            return;
        }
    }
}

void LuaTightLoop(benchmark::State& state) {
    RunLua(state, "lua5.4 -e 'local x, i = 0, 3 for n = 1, 10000000 do x = x + i end' 2>/dev/null");
}
BENCHMARK(LuaTightLoop)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(10)
    ->ComputeStatistics("min", minimum)->ReportAggregatesOnly()->UseRealTime();

void LuaStartUp(benchmark::State& state) { RunLua(state, "lua5.4 -e 'local x = 0' 2>/dev/null"); }
BENCHMARK(LuaStartUp)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(10)
    ->ComputeStatistics("min", minimum)->ReportAggregatesOnly()->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
