// Damaged script bodies run through the interpreter: a valid compiled program with the fuzz
// input applied to its body as byte patches (two bytes of offset, one byte of value, repeated),
// loaded into a fully set-up engine and run for a few frames. Patches keep most of the body
// intact, so the dispatch loop and the command handlers see commands with damaged arguments,
// opcodes, label references and expressions rather than a rejected file.
//
// A damaged loop count or jump can make a script run forever without yielding, as a script
// that loops forever would: a watchdog asks the engine to quit after a short time.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "engine/main_loop.h"
#include "engine/subsystems.h"
#include "graphics/image_loader.h"
#include "script/compiled_file.h"
#include "tools/nvcom/compiler.h"

#include "fuzz/fuzz_engine.h"

namespace {

constexpr const char* program_source =
    "global int x, i = 3, n, a[4][3], found\n"
    "global real r = 1.5\n"
    "global str s = \"abc\", t[2] = \"t\"\n"
    "*SYSTEM_START\n"
    "thread_start \"worker\", *WORKER\n"
    "loop 5\n"
    "  x += i\n"
    "  a[loop_counter % 4][1] = x * 2\n"
    "  if x > 6\n"
    "    r += 0.5\n"
    "  elseif x == 3\n"
    "    s = s + str(x)\n"
    "  else\n"
    "    block_break 1\n"
    "  end\n"
    "end\n"
    "call *SUB, x, r, s\n"
    "math found, 6, 1, random=1\n"
    "array_op t, insert=0\n"
    "var_query a, found, search=1, find_int=6, search_start=1\n"
    "label_exists *SUB, found, store=1\n"
    "layer_create \"bg/\", width=64, height=48, order=1\n"
    "layer_create \"bg/page\", file=\"page\", order=2, x += 4\n"
    "message_settings layer=\"bg/page\", delay=0\n"
    "こんにちは\n"
    "wait 1\n"
    "timer_control timer2=0\n"
    "wait ms=20\n"
    "jump *DONE\n"
    "*SUB\n"
    "n = param_int[1] + 1\n"
    "return n\n"
    "*WORKER\n"
    "loop\n"
    "  n += 1\n"
    "  wait 1\n"
    "end\n"
    "*DONE\n"
    "end_engine\n";

const std::vector<nv::nvcom::NamedFile>& base_files() {
    static const std::vector<nv::nvcom::NamedFile> files = [] {
        nv::nvcom::CompileInput input;
        input.scripts.push_back({"main.nvs", program_source});
        input.read_file = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
        try {
            return nv::nvcom::compile(input);
        } catch (const nv::nvcom::CompileFailure& failure) {
            std::fprintf(stderr, "the fuzz program does not compile: %s\n", failure.error.message.c_str());
            std::abort();
        }
    }();
    return files;
}

// A 32 x 16 grey 24-bit bitmap for the layers to load.
std::vector<std::uint8_t> page_bitmap() {
    constexpr int width = 32, height = 16, row = width * 3, pixels = row * height;
    std::vector<std::uint8_t> b(54, 0);
    b.resize(54 + pixels, 0x80);
    const auto put = [&b](std::size_t at, std::uint32_t value, int bytes) {
        for (int k = 0; k < bytes; ++k) b[at + k] = static_cast<std::uint8_t>(value >> (8 * k));
    };
    b[0] = 'B';
    b[1] = 'M';
    put(2, static_cast<std::uint32_t>(b.size()), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, width, 4);
    put(22, height, 4);
    put(26, 1, 2);
    put(28, 24, 2);
    put(34, pixels, 4);
    return b;
}

// Sets the engine's quit request if the run takes longer than `limit`.
class Watchdog {
public:
    Watchdog(nv::Engine& engine, std::chrono::milliseconds limit)
        : thread_([this, &engine, limit] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (!done_cv_.wait_for(lock, limit, [this] { return done_; })) engine.quit_request = true;
          }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        done_cv_.notify_one();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
    std::thread thread_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzEngine fuzz;
    nv::Engine& e = fuzz.engine;
    // NERIVO_FUZZ_VERBOSE=1 shows the error reports, to see what an input does.
    static const bool verbose = std::getenv("NERIVO_FUZZ_VERBOSE") != nullptr;
    if (verbose) e.errors.shown = false;
    const std::string body_name = nv::script_body_name(0);
    for (const nv::nvcom::NamedFile& f : base_files()) {
        std::vector<std::uint8_t> bytes = f.data;
        if (f.name == body_name && bytes.size() > 8) {
            // The header stays valid: patches land in the regions after it.
            const std::size_t region = bytes.size() - 8;
            for (std::size_t k = 0; k + 3 <= size; k += 3) {
                const std::size_t offset = (data[k] | (data[k + 1] << 8)) % region;
                bytes[8 + offset] = data[k + 2];
            }
        }
        e.storage.handed_files.push_back({f.name, std::move(bytes)});
    }
    e.storage.memory_files[0].push_back({"page.bmp", nv::type_from_ending("page.bmp"), page_bitmap()});
    e.windows[0].client_width = 64;
    e.windows[0].client_height = 48;
    e.windows[0].screen_width = 64;
    e.windows[0].screen_height = 48;
    nv::create_main_window(e);
    nv::create_layer_tree(e);
    nv::create_thread_tree(e);
    nv::create_sound_tree(e);
    nv::create_menu_tree(e);
    nv::reset_frame_clock(e.clock, FuzzEngine::host().now_ms());
    nv::reset_stopwatch_timers(e);
    if (nv::load_compiled_files(e) != 0) return 0;
    Watchdog watchdog(e, std::chrono::milliseconds(200));
    for (int frame = 0; frame < 6; ++frame) {
        if (nv::frame_step(e)) break;
    }
    return 0;
}
