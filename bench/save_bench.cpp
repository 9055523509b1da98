// Saving a 1280 x 720 layer's picture and a 100 000-element array: staging (building the record
// and compressing it at zlib level 1) and writing the file (beside the old one, flushed to disk,
// renamed over it), then loading the picture back. Beside them, zlib's compress2 at level 1 of the
// same payload alone: what the format itself costs, and what the rest adds.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <zlib.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "engine/engine.h"
#include "engine/subsystems.h"
#include "graphics/layer_tree.h"
#include "host/headless/headless_host.h"
#include "save/save_format.h"
#include "save/save_loading.h"
#include "save/save_staging.h"
#include "save/save_writing.h"
#include "script/vm_state.h"

namespace {

// The layer's size, also given to the window's client and screen size; the byte counts below use
// width × height × 4 = 3 686 400.
constexpr int width = 1280, height = 720;
constexpr int array_size = 100000;
constexpr int array_variable = 1000;

// A picture like a game's screen: gradients, shapes and some grain.
void paint(nv::CgBuffer& b) {
    // A fixed seed, so every run paints the same picture and compresses the same data.
    std::uint32_t seed = 2024;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = b.row(y);
        for (int x = 0; x < width; ++x) {
            // One multiply-and-add step per pixel; the top three bits give grain from 0 to 7.
            seed = seed * 1664525u + 1013904223u;
            const int grain = static_cast<int>(seed >> 29);
            const int dx = x - 640, dy = y - 360;
            const bool disc = dx * dx + dy * dy < 200 * 200;
            // A checkerboard of 40-pixel squares: x = 45, y = 0 gives 1 + 0, odd, so 90 plus
            // grain.
            row[4 * x + 0] = static_cast<std::uint8_t>(((x / 40 + y / 40) % 2 ? 90 : 160) + grain);
            // Inside a disc of radius 200 about the centre (640, 360) a flat 120, outside a
            // vertical ramp: y = 360 gives 360 × 255 / 720 = 127.
            row[4 * x + 1] = static_cast<std::uint8_t>((disc ? 120 : y * 255 / height) + grain);
            row[4 * x + 2] = static_cast<std::uint8_t>((disc ? 230 : x * 255 / width) - grain);
            // The fourth byte of every pixel is 255.
            row[4 * x + 3] = 255;
        }
    }
}

// Built once and shared by every benchmark; members start in declaration order, which the engine
// needs since it takes the host and the scope takes the engine.
struct Game {
    nv::host::HeadlessHost host{{}};
    nv::Engine engine{host};
    nv::EngineScope scope{engine};
    std::string folder;
    nv::LayerRecord layer;

    Game() {
        char pattern[] = "/tmp/nerivo-bench-XXXXXX";
        // mkdtemp fills in the XXXXXX in place, which is why the pattern is a writable array; the
        // trailing slash lets file names be appended directly.
        folder = std::string(::mkdtemp(pattern)) + "/";
        engine.process.project_folder = folder;
        engine.errors.shown = true;
        nv::CgBuffer& store = layer.pixels.overwrite();
        nv::allocate_cg_buffer(store, width, height);
        layer.width = width;
        layer.height = height;
        paint(store);
        // Scores, flags and counters: small numbers, some repeated, as a game's arrays hold.
        auto& slots = nv::script_state(engine).variables.slots;
        // Resized to array_variable + 1 so that index 1000 exists.
        slots.resize(array_variable + 1);
        nv::Variable& v = slots[array_variable];
        v.dimension_count = 1;
        v.dimensions[0] = array_size;
        // The dimensions are set first; the loop below then fills v.integers with values from 0 to
        // 999 ((x >> 16) modulo 1000).
        nv::define_variable(v, nv::VariableType::integer, {});
        std::uint32_t x = 7;
        for (auto& n : v.integers) {
            x = x * 1103515245u + 12345u;
            n = (x >> 16) % 1000;
        }
        engine.windows[0].client_width = engine.windows[0].screen_width = width;
        engine.windows[0].client_height = engine.windows[0].screen_height = height;
        nv::create_layer_tree(engine);
    }
    // Removes the temporary folder with the .sd files written into it; since game() holds the
    // object as a static, this runs at program exit.
    ~Game() { std::filesystem::remove_all(folder); }

    // The layer's bytes as compress_reference gets them: the image prefix, then the rows, width ×
    // 4 × height = 3 686 400 bytes.
    std::vector<std::uint8_t> layer_payload() const {
        nv::save::LayerImageFields fields;
        fields.width = width;
        fields.height = height;
        std::vector<std::uint8_t> payload = nv::save::layer_image_prefix(fields);
        payload.insert(payload.end(), layer.pixels->pixels.begin(), layer.pixels->pixels.begin() + width * 4 * height);
        return payload;
    }
};

// A function-local static: built on the first call, which each benchmark makes before its timing
// loop, so setup is never timed.
Game& game() {
    static Game g;
    return g;
}

void compress_reference(benchmark::State& state, const std::vector<std::uint8_t>& payload) {
    // compressBound gives room for any input, so compress2 never runs short.
    std::vector<std::uint8_t> out(compressBound(static_cast<uLong>(payload.size())));
    for (auto _ : state) {
        // Reset on every pass, since compress2 replaces it with the compressed size.
        uLongf length = out.size();
        compress2(out.data(), &length, payload.data(), static_cast<uLong>(payload.size()), 1);
        benchmark::DoNotOptimize(out.data());
    }
    // Throughput counts input bytes, as the other benchmarks count the raw picture or array.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * payload.size()));
}

void BM_stage_layer(benchmark::State& state) {
    Game& g = game();
    for (auto _ : state) {
        // Each pass first clears what the previous pass staged.
        nv::save::discard_staged(g.engine);
        nv::save::stage_layer(g.engine, 1, g.layer);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * width * height * 4);
}

void BM_stage_and_write_layer(benchmark::State& state) {
    Game& g = game();
    for (auto _ : state) {
        nv::save::stage_layer(g.engine, 1, g.layer);
        nv::save::write_staged(g.engine, "layer.sd", "save\\layer.sd", "save_write");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * width * height * 4);
}

void BM_compress_layer_reference(benchmark::State& state) { compress_reference(state, game().layer_payload()); }

void BM_load_layer(benchmark::State& state) {
    Game& g = game();
    // The file is written once before the loop, so passes time only reading the block and loading
    // the picture.
    nv::save::stage_layer(g.engine, 1, g.layer);
    nv::save::write_staged(g.engine, "layer.sd", "save\\layer.sd", "save_write");
    const nv::save::LoadNames names{"save_load", "file", "block"};
    for (auto _ : state) {
        nv::save::LoadedBlock block;
        nv::save::read_block(g.engine, "layer.sd", "save\\layer.sd", 1, names, block);
        nv::save::load_layer(g.engine, block, "W0/shot");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * width * height * 4);
}

void BM_stage_array(benchmark::State& state) {
    Game& g = game();
    for (auto _ : state) {
        nv::save::discard_staged(g.engine);
        nv::save::stage_variable(g.engine, 2, array_variable, 0, true);
    }
    // Counted as 8 bytes per element: 100 000 × 8 = 800 000 bytes a pass.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * array_size * 8);
}

void BM_stage_and_write_array(benchmark::State& state) {
    Game& g = game();
    for (auto _ : state) {
        nv::save::stage_variable(g.engine, 2, array_variable, 0, true);
        nv::save::write_staged(g.engine, "array.sd", "save\\array.sd", "save_write");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * array_size * 8);
}

void BM_compress_array_reference(benchmark::State& state) {
    std::vector<std::uint8_t> payload;
    // The same variable, offset and flag that stage_variable gets after its index 2.
    nv::save::variable_payload(game().engine, array_variable, 0, true, payload);
    compress_reference(state, payload);
}

BENCHMARK(BM_stage_layer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_stage_and_write_layer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_compress_layer_reference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_load_layer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_stage_array)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_stage_and_write_array)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_compress_array_reference)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
