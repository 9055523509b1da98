// Reading a 50 MB deflated pack entry through read_data_file, beside zlib's uncompress of the
// same stored bytes into a fresh buffer: the file access layer should add little to inflating.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <zlib.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "engine/engine.h"
#include "engine/subsystems.h"
#include "host/headless/headless_host.h"
#include "storage/data_file.h"
#include "storage/pack_archives.h"
#include "storage/pack_writer.h"

namespace {

// 50 << 20 = 52,428,800 bytes.
constexpr std::size_t entry_size = 50u << 20;
// Both the archive writer and read_data_file use this name, backslash included.
constexpr char entry_name[] = "movie\\opening.dat";

// Data that deflates about 3:1, like typical game data that is worth deflating.
std::vector<std::uint8_t> sample(std::size_t size) {
    // Each byte is one of the nine letters a to i, chosen from the upper bits of a linear
    // congruential generator; so few symbols lets deflate shrink the data.
    std::vector<std::uint8_t> data(size);
    std::uint32_t x = 12345;
    for (std::size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        data[i] = static_cast<std::uint8_t>('a' + ((x >> 16) % 9));
    }
    return data;
}

struct Archive {
    std::string folder;
    std::vector<std::uint8_t> stored;  // the deflated bytes as written
    std::size_t size = 0;

    Archive() {
        char pattern[] = "/tmp/nerivo-bench-XXXXXX";
        folder = std::string(::mkdtemp(pattern)) + "/";
        const std::vector<std::uint8_t> data = sample(entry_size);
        size = data.size();
        // compressBound gives the largest possible output; compress2 writes the real length back
        // into length, and the second resize trims to it.
        uLongf length = compressBound(static_cast<uLong>(data.size()));
        stored.resize(length);
        compress2(stored.data(), &length, data.data(), static_cast<uLong>(data.size()), Z_DEFAULT_COMPRESSION);
        stored.resize(length);
        std::string error;
        // The archive gets the uncompressed data with deflate requested, while stored keeps
        // compress2's output for BM_zlib_uncompress.
        nv::pack::write_archive(folder + "data.vpf",
                                {{entry_name, data, {nv::pack::Compression::deflate, true}}}, error);
    }
    ~Archive() { std::filesystem::remove_all(folder); }
};

// Built once, on the first call and outside any timed loop, so generating and compressing 50 MB is
// not measured.
Archive& archive() {
    static Archive a;
    return a;
}

void BM_read_data_file(benchmark::State& state) {
    Archive& a = archive();
    nv::host::HeadlessHost host({});
    nv::Engine engine(host);
    nv::EngineScope scope(engine);
    engine.process.program_folder = a.folder;
    engine.process.project_folder = a.folder;
    // Opens archives from the folders set just above; if that fails, the benchmark is skipped.
    if (nv::open_pack_archives(engine) != 0) state.SkipWithError("archive not opened");
    for (auto _ : state) {
        nv::FileRequest request;
        if (nv::read_data_file(request, entry_name, true, true) != nv::read_ok) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(request.data.data());
    }
    // Both benchmarks count the uncompressed size, so their rates compare directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * a.size));
}
BENCHMARK(BM_read_data_file)->Unit(benchmark::kMillisecond);

void BM_zlib_uncompress(benchmark::State& state) {
    Archive& a = archive();
    for (auto _ : state) {
        // A fresh output buffer each iteration, just as each read gets a fresh request.
        std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[a.size]);
        // produced goes in as the buffer's capacity and comes back as the number of bytes written.
        uLongf produced = a.size;
        if (uncompress(out.get(), &produced, a.stored.data(), static_cast<uLong>(a.stored.size())) != Z_OK) {
            state.SkipWithError("uncompress failed");
        }
        benchmark::DoNotOptimize(out.get());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * a.size));
}
BENCHMARK(BM_zlib_uncompress)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
