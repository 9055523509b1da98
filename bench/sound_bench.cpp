// The sound thread's work: a round with 64 Ogg Vorbis sounds playing, one refill (a second of
// PCM) after reopening and seeking the stream, and refills in a row (each going on from the
// decoder the last one left open), against libvorbisfile decoding a second from a stream kept
// open. The Ogg file is made with sox and oggenc.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "audio/ogg_memory_stream.h"
#include "audio/sound_decoder.h"
#include "audio/sound_record.h"
#include "engine/engine.h"
#include "engine/subsystems.h"
#include "host/headless/headless_host.h"

namespace nv {
namespace {

// Ten seconds of stereo 44100 Hz music-like sound, encoded at quality 4.
const std::vector<std::uint8_t>& ogg_file() {
    static const std::vector<std::uint8_t> file = [] {
        char folder[] = "/tmp/nerivo-sound-bench-XXXXXX";
        if (mkdtemp(folder) == nullptr) return std::vector<std::uint8_t>();
        const std::string dir = std::string(folder) + "/";
        const std::string command = "cd '" + dir +
                                    "' && sox -n -r 44100 -c 2 -b 16 t.wav synth 10 pluck 220 pluck 330 "
                                    "pinknoise vol 0.4 2>/dev/null && oggenc -Q -q 4 -o t.ogg t.wav";
        if (std::system(command.c_str()) != 0) return std::vector<std::uint8_t>();
        std::ifstream in(dir + "t.ogg", std::ios::binary);
        return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    return file;
}

bool have_file(benchmark::State& state) {
    if (!ogg_file().empty()) return true;
    state.SkipWithError("sox or oggenc is missing");
    return false;
}

void BM_SoundRound64Ogg(benchmark::State& state) {
    if (!have_file(state)) return;
    host::HeadlessHost host({});
    Engine e(host);
    EngineScope scope(e);
    create_sound_tree(e);
    e.storage.handed_files.push_back({"music.ogg", ogg_file()});
    // Starting times are spread over a second, as in a game, so that the refills of the 64
    // sounds fall in different rounds.
    for (int i = 0; i < 64; ++i) {
        TreeNode* node = create_node(*e.trees.sounds, "S0/s" + std::to_string(i), 1, false);
        attach_sound_record(*node).format = SoundFormat::ogg;
        push_sound_command(e, node, SoundCode::load, 0, "music.ogg");
        push_sound_command(e, node, SoundCode::play, 0);
        std::lock_guard<std::mutex> guard(e.engine_lock);
        if (run_sound_round(e) != 0) state.SkipWithError("the sounds did not start");
        host.sleep_ms(15);
    }
    for (auto _ : state) {
        state.PauseTiming();
        host.sleep_ms(20);  // the device plays (mixing is not the thread's work)
        state.ResumeTiming();
        std::lock_guard<std::mutex> guard(e.engine_lock);
        benchmark::DoNotOptimize(run_sound_round(e));
    }
}
BENCHMARK(BM_SoundRound64Ogg)->Unit(benchmark::kMicrosecond)->Iterations(1000);

// The test file as a sound record, opened for refills; false (the benchmark skipped) when it
// cannot be.
bool open_ogg(benchmark::State& state, SoundRecord& r, host::Mixer& mixer) {
    if (!have_file(state)) return false;
    r.format = SoundFormat::ogg;
    r.file_data = ogg_file();
    r.holds_file_data = true;
    if (open_sound(r, mixer) != 0) {
        state.SkipWithError("cannot open");
        return false;
    }
    return true;
}

void BM_OggRefillOneSecond(benchmark::State& state) {
    host::Mixer mixer;
    SoundRecord r;
    if (!open_ogg(state, r, mixer)) return;
    for (auto _ : state) {
        // Always the first second, as the reference below decodes it.
        reset_decoder_fields(r);
        r.write_offset = 0;
        benchmark::DoNotOptimize(fill_half(r, mixer));
    }
    release_sound_buffers(r, mixer);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 176400);
}
BENCHMARK(BM_OggRefillOneSecond)->Unit(benchmark::kMicrosecond);

// Refills one after another, as a playing sound gets them: each goes on from the decoder the
// previous one left open. The sound loops, so the refills never run out.
void BM_OggRefillsInARow(benchmark::State& state) {
    host::Mixer mixer;
    SoundRecord r;
    if (!open_ogg(state, r, mixer)) return;
    r.decoder_loop_count = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(fill_half(r, mixer));
        r.write_offset = r.write_offset == 0 ? static_cast<std::int32_t>(half_buffer_bytes(r)) : 0;
    }
    release_sound_buffers(r, mixer);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 176400);
}
BENCHMARK(BM_OggRefillsInARow)->Unit(benchmark::kMicrosecond);

void BM_VorbisfileOneSecond(benchmark::State& state) {
    if (!have_file(state)) return;
    std::int64_t position = 0;
    OggMemoryStream stream({ogg_file().data(), ogg_file().size(), &position});
    if (stream.open() != 0) {
        state.SkipWithError("cannot open");
        return;
    }
    std::vector<char> pcm(176400 + 4096);
    for (auto _ : state) {
        ov_pcm_seek(stream.file(), 0);
        long got = 0;
        int link = 0;
        while (got < 176400) {
            const long n = ov_read(stream.file(), pcm.data() + got, 4096, 0, 2, 1, &link);
            if (n <= 0) break;
            got += n;
        }
        benchmark::DoNotOptimize(got);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 176400);
}
BENCHMARK(BM_VorbisfileOneSecond)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace nv

BENCHMARK_MAIN();
