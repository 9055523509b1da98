// Feeds a fuzz target the inputs kept in its corpus folder, without libFuzzer: every regular file
// of each folder given (or each file given), in name order, once. Built with the normal compiler
// beside the unit tests, so the sanitizer build replays every input that once crashed or hung a
// target. A crash or a sanitizer report ends the run with that input's name shown before it. As
// in a fuzzing run, an input that does not return within the time limit (a hang) or after which
// the process's peak memory passes the memory limit ends it too, naming the input: the limits
// are those the fuzzing runs use (-timeout=10 -rss_limit_mb=2048), the time one made generous
// for loaded machines and the sanitizers.
//
//   <target>_replay [--timeout SECONDS] [--rss-limit-mb MB] FOLDER_OR_FILE...
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
// Optional in a target, as with libFuzzer.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

// The input being run, for the hang report (written from the signal handler).
char current_input[4096];

void report_hang(int) {
    const char prefix[] = "replay: no result within the time limit (a hang): ";
    [[maybe_unused]] ssize_t ignored = ::write(STDERR_FILENO, prefix, sizeof prefix - 1);
    ignored = ::write(STDERR_FILENO, current_input, std::strlen(current_input));
    ignored = ::write(STDERR_FILENO, "\n", 1);
    ::_exit(3);
}

bool read_whole(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// The process's peak resident memory so far.
long peak_rss_mb() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;  // kilobytes on Linux
}

int usage() {
    std::fprintf(stderr, "usage: replay [--timeout SECONDS] [--rss-limit-mb MB] FOLDER_OR_FILE...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);

    if (argc < 2) return usage();
    unsigned timeout = 60;  // far above what any kept input takes, even under the sanitizers
    long rss_limit_mb = 2048;
    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--timeout" && i + 1 < argc) {
            timeout = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
            continue;
        }
        if (arg == "--rss-limit-mb" && i + 1 < argc) {
            rss_limit_mb = std::strtol(argv[++i], nullptr, 10);
            continue;
        }
        if (arg.rfind("-", 0) == 0) return usage();
        std::error_code error;
        if (std::filesystem::is_directory(arg, error)) {
            std::vector<std::filesystem::path> files;
            for (const auto& entry : std::filesystem::directory_iterator(arg, error)) {
                if (entry.is_regular_file()) files.push_back(entry.path());
            }
            if (error) {
                std::fprintf(stderr, "replay: cannot list %s: %s\n", arg.c_str(), error.message().c_str());
                return 1;
            }
            std::sort(files.begin(), files.end());
            inputs.insert(inputs.end(), files.begin(), files.end());
        } else {
            inputs.emplace_back(arg);
        }
    }
    // An empty or moved corpus must not pass as a replay of nothing.
    if (inputs.empty()) {
        std::fprintf(stderr, "replay: no inputs found\n");
        return 1;
    }

    ::signal(SIGALRM, report_hang);
    std::vector<std::uint8_t> bytes;
    for (const std::filesystem::path& path : inputs) {
        if (!read_whole(path, bytes)) {
            std::fprintf(stderr, "replay: cannot read %s\n", path.c_str());
            return 1;
        }
        std::snprintf(current_input, sizeof current_input, "%s", path.c_str());
        std::fprintf(stderr, "replay: %s (%zu bytes)\n", path.c_str(), bytes.size());
        // A copy of exactly the input's size, so that a read past its end is caught; never a
        // null pointer, even for an empty input, as libFuzzer gives.
        const std::unique_ptr<std::uint8_t[]> input(new std::uint8_t[bytes.size()]);
        std::copy(bytes.begin(), bytes.end(), input.get());
        ::alarm(timeout);
        LLVMFuzzerTestOneInput(input.get(), bytes.size());
        ::alarm(0);
        if (const long peak = peak_rss_mb(); rss_limit_mb > 0 && peak > rss_limit_mb) {
            std::fprintf(stderr, "replay: the peak memory, %ld MB, passed the limit of %ld MB with %s\n", peak,
                         rss_limit_mb, path.c_str());
            return 4;
        }
    }
    std::printf("replay: %zu inputs, none failed\n", inputs.size());
    return 0;
}
