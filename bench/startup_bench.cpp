// Start-up: a headless `nerivo --frames 1` from process start to its end after the first frame,
// on an empty game and on the demo, both compiled beforehand (so that development mode finds its
// compiled files current and starts no compiler), then on the empty game with a source newer
// than its compiled files (the compiler runs through the link). Wall time on a loaded machine
// mostly measures the machine: the processor time of the process and its children is reported
// beside it. Every case runs many times; compare the minimums.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_process.h"

namespace {

namespace fs = std::filesystem;

// The programs timed: those of this build, or of another one named by NERIVO_BENCH_BUILD (to
// time an older build's programs beside this one's).
const std::string build_folder = std::getenv("NERIVO_BENCH_BUILD") != nullptr ? std::getenv("NERIVO_BENCH_BUILD")
                                                                               : NERIVO_BUILD_DIR;
const std::string source_folder = NERIVO_SOURCE_DIR;

// Runs a program to its end; gives the processor seconds of it and its children, or -1.
double run(const std::vector<std::string>& arguments) {
    const bench::ChildUsage usage = bench::run_child(arguments);
    return usage.succeeded ? usage.cpu_seconds : -1;
}

// A copy of a game folder in a temporary place, compiled there by nvcom.
std::string compiled_copy(const std::string& name, const std::string& from) {
    const std::string folder = fs::temp_directory_path() / ("nerivo_startup_" + name + "_" + std::to_string(getpid()));
    fs::remove_all(folder);
    if (from.empty()) {
        fs::create_directories(folder + "/scripts");
        std::ofstream(folder + "/scripts/main.nvs") << "*SYSTEM_START\nloop\n  wait frames=1\nend\n";
    } else {
        fs::copy(from, folder, fs::copy_options::recursive);
    }
    run({build_folder + "/nvcom", "-q", folder});
    return folder;
}

void StartUp(benchmark::State& state, const std::string& name, const std::string& from, bool touch_source) {
    const std::string folder = compiled_copy(name, from);
    const std::string nerivo = build_folder + "/nerivo";
    double cpu_total = 0;
    for (auto _ : state) {
        if (touch_source) fs::last_write_time(folder + "/scripts/main.nvs", fs::file_time_type::clock::now());
        const auto start = std::chrono::steady_clock::now();
        const double cpu = run({nerivo, "--headless", "--frames", "1", folder});
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (cpu < 0) {
            state.SkipWithError("nerivo failed");
            break;
        }
        state.SetIterationTime(took.count());
        cpu_total += cpu;
    }
    state.counters["cpu_ms"] = cpu_total * 1e3 / static_cast<double>(state.iterations());
    fs::remove_all(folder);
}

double minimum(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

}  // namespace

int main(int argc, char** argv) {
    const struct {
        const char* name;
        std::string from;
        bool touch;
    } cases[] = {
        {"empty_game", "", false},
        {"demo", source_folder + "/demo", false},
        {"empty_game_compiled_at_start", "", true},
    };
    for (const auto& c : cases) {
        benchmark::RegisterBenchmark(c.name, [c](benchmark::State& s) { StartUp(s, c.name, c.from, c.touch); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3)
            ->Repetitions(7)
            ->UseManualTime()
            ->ComputeStatistics("min", [](const std::vector<double>& v) { return minimum(v); })
            ->ReportAggregatesOnly();
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
