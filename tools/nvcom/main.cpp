// nvcom: compiles a project's scripts into PROJECT_DIR/nvbin/*.vbn.
//   nvcom PROJECT_DIR        compile and write the files
//   nvcom nv --link SUFFIX   started by the engine in development mode (compiler link)
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/nvcom/link_side.h"
#include "tools/nvcom/project.h"

int main(int argc, char** argv) {
    using namespace nv::nvcom;
    // Link mode needs `nv` as the first argument; without `--link SUFFIX` it still runs with an
    // empty suffix.
    if (argc >= 2 && std::strcmp(argv[1], "nv") == 0) {
        std::string suffix;
        if (argc >= 4 && std::strcmp(argv[2], "--link") == 0) suffix = argv[3];
        return run_link(suffix);
    }
    bool quiet = false;
    std::string project;
    // `-q` may appear anywhere; any other argument starting with `-` is a usage error with status
    // 2, and the last plain argument becomes the project directory.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-q") == 0) quiet = true;
        else if (argv[i][0] == '-' ) {
            std::fprintf(stderr, "usage: nvcom [-q] PROJECT_DIR\n");
            return 2;
        } else project = argv[i];
    }
    if (project.empty()) {
        std::fprintf(stderr, "usage: nvcom [-q] PROJECT_DIR\n");
        return 2;
    }
    // The timing covers loading, compiling and writing.
    const auto start = std::chrono::steady_clock::now();
    std::vector<NamedFile> files;
    try {
        files = compile(load_project(project));
    } catch (const CompileFailure& f) {
        std::fputs(f.error.format().c_str(), stderr);
        return 1;
    }
    std::string error;
    // Exit status 1 covers both compile and write failures; 2 is kept for usage errors.
    if (!write_output(project, files, error)) {
        std::fprintf(stderr, "nvcom: %s\n", error.c_str());
        return 1;
    }
    if (!quiet) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        std::printf("nvcom: %zu files written to %s/nvbin (%lld ms)\n", files.size(), project.c_str(),
                    static_cast<long long>(ms));
    }
    return 0;
}
