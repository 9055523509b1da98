// Memory of layers that show pictures: the peak resident size of a headless `nerivo` running a
// 1280 x 720 game whose 32 full-screen layers all load one 1280 x 720 PNG, beside the same game
// with no layer (the engine's own memory) and with 32 different PNG files (what 32 copies cost).
// A picture shared by its layers puts about one decoded picture (3.5 MiB) above the empty game.
//
// Counters: peak_mib, the peak resident size of the process; above_empty_mib, the same less the
// empty game's; pictures, that excess in decoded 1280 x 720 pictures.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "graphics/cg_buffer.h"
#include "graphics/image_writers.h"

namespace {

namespace fs = std::filesystem;

constexpr int width = 1280;
constexpr int height = 720;
constexpr int layers = 32;
constexpr double picture_mib = width * height * 4 / (1024.0 * 1024.0);

const std::string build_folder = std::getenv("NERIVO_BENCH_BUILD") != nullptr ? std::getenv("NERIVO_BENCH_BUILD")
                                                                               : NERIVO_BUILD_DIR;

// Runs a program to its end; gives its peak resident size in KiB, or -1.
long peak_kib(const std::vector<std::string>& arguments) {
    const bench::ChildUsage usage = bench::run_child(arguments);
    return usage.succeeded ? usage.peak_kib : -1;
}

// A picture that does not compress to nothing, different for every `seed`.
bool write_picture(const std::string& path, int seed) {
    nv::CgBuffer picture;
    if (nv::allocate_cg_buffer(picture, width, height) != 0) return false;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = picture.row(y) + 4 * x;
            p[0] = static_cast<std::uint8_t>(x + seed);
            p[1] = static_cast<std::uint8_t>(y * 3 + seed * 7);
            p[2] = static_cast<std::uint8_t>((x ^ y) + seed);
            p[3] = 0xFF;
        }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const int result = nv::write_png(file, picture, 1);
    return std::fclose(file) == 0 && result == 0;
}

// A game folder whose script makes `count` layers from `files` different pictures, shows them
// for a few frames and ends; compiled there by nvcom.
std::string make_game(int count, int files) {
    const std::string folder =
        fs::temp_directory_path() / ("nerivo_pictures_" + std::to_string(count) + "_" + std::to_string(files) + "_" +
                                     std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder + "/scripts");
    std::ofstream(folder + "/project.cfg") << "screen = " << width << ", " << height << "\n";
    std::string script = "*SYSTEM_START\n";
    for (int i = 0; i < count; ++i) {
        script += "layer_create \"l" + std::to_string(i) + "\", file=\"p" + std::to_string(i % files) +
                  ".png\", order=" + std::to_string(i + 1) + "\n";
    }
    script += "wait frames=3\nend_engine\n";
    std::ofstream(folder + "/scripts/main.nvs") << script;
    for (int f = 0; f < files; ++f) write_picture(folder + "/p" + std::to_string(f) + ".png", f);
    peak_kib({build_folder + "/nvcom", "-q", folder});
    return folder;
}

// The peak resident size of a headless run of the game in `folder`, or -1.
long run_peak_kib(const std::string& folder) {
    return peak_kib({build_folder + "/nerivo", "--headless", "--frames", "10", folder});
}

void PeakMemory(benchmark::State& state, int count, int files) {
    const std::string folder = make_game(count, files);
    // The engine's own memory, measured beside each case so that a filtered run still has it.
    const std::string empty = count == 0 ? folder : make_game(0, 1);
    const long empty_kib = count == 0 ? 0 : run_peak_kib(empty);
    long peak = 0;
    for (auto _ : state) {
        peak = run_peak_kib(folder);
        if (peak < 0 || empty_kib < 0) {
            state.SkipWithError("nerivo failed");
            break;
        }
    }
    const double above = count == 0 ? 0 : (peak - empty_kib) / 1024.0;
    state.counters["peak_mib"] = peak / 1024.0;
    state.counters["above_empty_mib"] = above;
    state.counters["pictures"] = above / picture_mib;
    fs::remove_all(folder);
    fs::remove_all(empty);
}

}  // namespace

int main(int argc, char** argv) {
    const struct {
        const char* name;
        int count, files;
    } cases[] = {
        {"PeakMemory/no_layers", 0, 1},
        {"PeakMemory/one_file_32_layers", layers, 1},
        {"PeakMemory/32_files_32_layers", layers, layers},
    };
    for (const auto& c : cases) {
        benchmark::RegisterBenchmark(c.name, [c](benchmark::State& s) { PeakMemory(s, c.count, c.files); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
