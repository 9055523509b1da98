// nvdump: prints compiled files readably.
//   nvdump PROJECT_DIR | NVBIN_DIR    every compiled file of the project
//   nvdump FILE...                    the given files (script bodies with labels and source
//                                     lines when the files beside them are there)
//   nvdump ARCHIVE.vpf                the archive's contents
//   nvdump SAVE.sd                    a save file's blocks and records
//   nvdump --decode IMAGE OUT.png     what the engine's probe and decoders make of an image
//   nvdump --decode SOUND OUT.wav     the PCM the engine's decoders make of one pass of a sound
//   nvdump --decode SAVE.sd:BLOCK OUT.png   the picture a save file's layer record holds
//   nvdump --trace GAME_DIR [OPTIONS]   every command a headless run executes, with its frame,
//                                     thread, script and line (OPTIONS as nerivo's: --frames,
//                                     --input...)
// IMAGE and SOUND are host paths; a missing extension is completed as the engine's probe does.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/process.h"
#include "storage/data_file.h"
#include "storage/pack_listing.h"
#include "tools/nvdump/decode.h"
#include "tools/nvdump/dump.h"
#include "tools/nvdump/save_dump.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> read_bytes(const fs::path& path, bool& ok) {
    std::ifstream in(path, std::ios::binary);
    ok = static_cast<bool>(in);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

nv::nvdump::DumpContext context_for(const fs::path& folder) {
    nv::nvdump::DumpContext ctx;
    bool ok = false;
    auto symbols = read_bytes(folder / "nvsym.txt", ok);
    if (ok) ctx.symbols = nv::read_symbol_file(symbols);
    auto labels = read_bytes(folder / "nvl.vbn", ok);
    if (ok) ctx.have_labels = nv::read_label_file(labels, ctx.labels);
    return ctx;
}

int dump_one(const fs::path& path, nv::nvdump::DumpContext ctx) {
    if (nv::ends_with(path.string(), ".vpf")) {
        std::string text;
        std::string error;
        if (!nv::pack::describe_archive(path.string(), text, error)) {
            std::fprintf(stderr, "nvdump: %s\n", error.c_str());
            return 1;
        }
        std::fputs(text.c_str(), stdout);
        return 0;
    }
    bool ok = false;
    const auto data = read_bytes(path, ok);
    if (!ok) {
        std::fprintf(stderr, "nvdump: cannot read %s\n", path.string().c_str());
        return 1;
    }
    const std::string leaf = path.filename().string();
    if (nv::ends_with(leaf, ".sd")) {
        bool damaged = false;
        const std::string text = nv::nvdump::dump_save_file(data, damaged);
        std::printf("== %s (%zu bytes)\n%s", leaf.c_str(), data.size(), text.c_str());
        return damaged ? 1 : 0;
    }
    int script = -1;
    if (leaf.size() == 12 && leaf.rfind("nvt", 0) == 0 && leaf != "nvt_list.vbn") {
        script = std::atoi(leaf.substr(3, 5).c_str());
        if (auto it = ctx.symbols.scripts.find(script); it != ctx.symbols.scripts.end()) {
            std::ifstream src(path.parent_path().parent_path() / it->second);
            std::string line;
            while (std::getline(src, line)) {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                ctx.source_lines.push_back(line);
            }
        }
    }
    std::fputs(nv::nvdump::dump_file(leaf, data, ctx, script).c_str(), stdout);
    return 0;
}

}  // namespace

namespace {

// Runs the engine installed beside nvdump headless, with its command trace on the standard output.
int trace_run(int argc, char** argv) {
    const std::string engine = nv::host::executable_folder() + "nerivo";
    std::vector<std::string> args = {engine, "--headless", "--command-trace", "-"};
    for (int a = 2; a < argc; ++a) args.emplace_back(argv[a]);
    std::vector<char*> argv_out;
    for (std::string& a : args) argv_out.push_back(a.data());
    argv_out.push_back(nullptr);
    std::fflush(stdout);
    ::execv(engine.c_str(), argv_out.data());
    std::fprintf(stderr, "nvdump: cannot run %s: %s\n", engine.c_str(), std::strerror(errno));
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::string(argv[1]) == "--trace") return trace_run(argc, argv);
    if (argc == 4 && std::string(argv[1]) == "--decode") {
        const std::string out = argv[3];
        if (nv::nvdump::is_save_block_argument(argv[2])) return nv::nvdump::decode_save_picture(argv[2], out);
        return nv::ends_with(out, ".wav") ? nv::nvdump::decode_sound(argv[2], out)
                                          : nv::nvdump::decode_image(argv[2], out);
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: nvdump PROJECT_DIR | FILE... | ARCHIVE.vpf | SAVE.sd | --decode IMAGE OUT.png | --decode SOUND OUT.wav | --decode SAVE.sd:BLOCK OUT.png | --trace GAME_DIR [nerivo options]\n");
        return 2;
    }
    int status = 0;
    for (int a = 1; a < argc; ++a) {
        fs::path path(argv[a]);
        if (fs::is_directory(path)) {
            if (fs::is_directory(path / "nvbin")) path /= "nvbin";
            const auto ctx = context_for(path);
            std::vector<std::string> order = {"nvcfg.vbn", "nve.vbn", "nvc.vbn", "nvt.vbn", "nvt_list.vbn",
                                              "nvv.vbn", "nvl.vbn"};
            std::vector<std::string> bodies;
            for (const auto& e : fs::directory_iterator(path)) {
                const std::string leaf = e.path().filename().string();
                if (leaf.size() == 12 && leaf.rfind("nvt", 0) == 0 && leaf != "nvt_list.vbn") bodies.push_back(leaf);
            }
            std::sort(bodies.begin(), bodies.end());
            order.insert(order.end(), bodies.begin(), bodies.end());
            order.push_back("nvsym.txt");
            for (const std::string& leaf : order) {
                if (fs::exists(path / leaf)) status |= dump_one(path / leaf, ctx);
            }
        } else {
            status |= dump_one(path, context_for(path.parent_path().empty() ? fs::path(".") : path.parent_path()));
        }
    }
    return status;
}
