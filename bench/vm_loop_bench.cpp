// The interpreter's general path: one counted loop per kind of statement, each timed beside the
// same program in Lua 5.4 in the same run (`lua5.4` from bench/run.sh; its column is skipped
// when it is not installed). Both sides count processor time, not wall time, so that other work
// on a shared machine does not land on one side only: Lua times its own loop with os.clock (its
// start-up is not counted), ours the frame steps that run the loop (not the compile and load).
// Shared machines are noisy: every case runs several times; compare the minimums. The table at
// the end gives, per case, the minimum and median of both and the ratio of the minimums.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/main_loop.h"
#include "engine/subsystems.h"
#include "host/headless/headless_host.h"
#include "script/vm_state.h"
#include "tools/nvcom/compiler.h"

namespace {

constexpr int passes = 2000000;

struct Case {
    const char* name;
    const char* declarations;  // nvs globals
    const char* body;          // nvs statements inside the loop
    const char* subroutines;   // nvs after end_engine
    const char* lua_setup;     // Lua locals
    const char* lua_body;      // Lua statements inside `for n = 1, passes`
    double goal;               // the ratio to Lua the case should reach
};

const Case cases[] = {
    {"add_assign", "global int x, i = 3", "x += i", "", "local x, i = 0, 3", "x = x + i", 1.0},
    {"add_expression", "global int x, i = 3", "x = x + i", "", "local x, i = 0, 3", "x = x + i", 1.5},
    {"arithmetic", "global int x, i = 3", "x = x + i * 2 - 1", "", "local x, i = 0, 3", "x = x + i * 2 - 1",
     1.5},
    {"loop_counter", "global int x", "x += loop_counter", "", "local x = 0", "x = x + n", 1.5},
    {"array_element", "global int a[16], k = 5, i = 3", "a[k] = a[k] + i", "",
     "local a, k, i = {}, 6, 3 for j = 1, 16 do a[j] = 0 end", "a[k] = a[k] + i", 1.5},
    {"if_compare", "global int x, i = 3", "if loop_counter % 4 < i\n    x += 1\n  end", "",
     "local x, i = 0, 3", "if n % 4 < i then x = x + 1 end", 1.5},
    {"call_return", "global int x, i = 3", "call *inc, i\n  x += result_int[1]",
     "*inc\n  return param_int[1] + 1\n", "local x, i = 0, 3 local function inc(v) return v + 1 end",
     "x = x + inc(i)", 1.5},
    {"join_texts", "global str t, a = \"abc\", b = \"def\"", "t = a + b", "",
     "local t, a, b = '', 'abc', 'def'", "t = a .. b", 1.5},
    {"item_text", "global str t", "t = \"item\" + str(loop_counter)", "", "local t = ''",
     "t = 'item' .. tostring(n)", 1.5},
};

struct Samples {
    std::vector<double> ours;
    std::vector<double> lua;
};
std::map<std::string, Samples> samples;  // by case name, in milliseconds

std::string script_of(const Case& c) {
    return std::string(c.declarations) + "\n*SYSTEM_START\nloop " + std::to_string(passes) + "\n  " + c.body +
           "\nend\nend_engine\n" + c.subroutines;
}

std::string lua_command_of(const Case& c) {
    return std::string("lua5.4 -e \"") + c.lua_setup + " local t0 = os.clock() for n = 1, " +
           std::to_string(passes) + " do " + c.lua_body + " end io.write(os.clock() - t0)\" 2>/dev/null";
}

// Processor time of this thread, in seconds.
double thread_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

bool lua_installed() {
    static const bool installed = std::system("command -v lua5.4 >/dev/null 2>&1") == 0;
    return installed;
}

// Seconds that Lua's loop took, or a negative number when it could not run.
double run_lua(const Case& c) {
    FILE* pipe = popen(lua_command_of(c).c_str(), "r");
    if (pipe == nullptr) return -1;
    double seconds = -1;
    if (std::fscanf(pipe, "%lf", &seconds) != 1) seconds = -1;
    return pclose(pipe) == 0 ? seconds : -1;
}

void Interpreter(benchmark::State& state, const Case& c) {
    Samples& record = samples[c.name];
    for (auto _ : state) {
        nv::host::HeadlessHost host({});
        nv::Engine engine(host);
        nv::EngineScope scope(engine);
        nv::nvcom::CompileInput input;
        input.scripts.push_back({"loop.nvs", script_of(c)});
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
        const double start = thread_seconds();
        while (!nv::frame_step(engine)) {
        }
        const std::chrono::duration<double> took(thread_seconds() - start);
        if (engine.errors.last_number != 0) {
            state.SkipWithError("the loop reported an error");
            return;
        }
        benchmark::DoNotOptimize(nv::script_state(engine).variables.slots[1000]);
        state.SetIterationTime(took.count());
        record.ours.push_back(took.count() * 1e3);

        if (lua_installed()) {
            const double lua = run_lua(c);
            if (lua > 0) {
                record.lua.push_back(lua * 1e3);
                state.counters["lua_ms"] = lua * 1e3;
                state.counters["ratio"] = took.count() / lua;
            }
        }
    }
}

double minimum(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 != 0 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// The side-by-side table, on stderr so that a JSON report on stdout stays readable.
void print_table() {
    std::fprintf(stderr, "\n%-16s %10s %10s %10s %10s %8s %6s\n", "case", "ours min", "ours med", "lua min", "lua med",
                "ratio", "goal");
    for (const Case& c : cases) {
        const auto found = samples.find(c.name);
        if (found == samples.end() || found->second.ours.empty()) continue;
        const Samples& s = found->second;
        if (s.lua.empty()) {
            std::fprintf(stderr, "%-16s %10.1f %10.1f %10s %10s %8s %6.1f\n", c.name, minimum(s.ours), median(s.ours), "-",
                        "-", "-", c.goal);
            continue;
        }
        std::fprintf(stderr, "%-16s %10.1f %10.1f %10.1f %10.1f %8.2f %6.1f\n", c.name, minimum(s.ours), median(s.ours),
                    minimum(s.lua), median(s.lua), minimum(s.ours) / minimum(s.lua), c.goal);
    }
    std::fprintf(stderr, "(milliseconds for %d passes; ratio of the minimums%s)\n", passes,
                lua_installed() ? "" : "; lua5.4 is not installed");
}

}  // namespace

int main(int argc, char** argv) {
    for (const Case& c : cases) {
        benchmark::RegisterBenchmark(c.name, [&c](benchmark::State& state) { Interpreter(state, c); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(5)
            ->UseManualTime()
            ->ComputeStatistics("min", [](const std::vector<double>& v) { return minimum(v); })
            ->ReportAggregatesOnly();
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    print_table();
    return 0;
}
