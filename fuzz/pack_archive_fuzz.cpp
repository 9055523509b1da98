// Pack archives over arbitrary bytes: opening, indexing, lookup and entry reads with the check
// and repair. The input is written as the only archive of an empty game folder.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/engine.h"
#include "host/headless/headless_host.h"
#include "storage/data_file.h"
#include "storage/pack_archives.h"
#include "storage/pack_format.h"

namespace {

const std::string& game_folder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/nerivo-pack-fuzz-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        return made != nullptr ? std::string(made) + "/" : std::string("/tmp/");
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static nv::host::HeadlessHost host({});
    const std::string path = game_folder() + "data.vpf";
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }

    nv::Engine engine(host);
    nv::EngineScope scope(engine);
    engine.errors.shown = true;  // keep reports off the terminal
    engine.process.program_folder = game_folder();
    engine.process.project_folder = game_folder() + "none/";
    if (nv::add_pack_archive(engine, ".\\data.vpf", path, false) != 0) return 0;
    if (nv::index_pack_archives(engine) != 0) return 0;

    // Read every entry the directory names, as the engine would by name.
    if (size < nv::pack::header_size) return 0;
    std::span<const std::uint8_t> directory(data + nv::pack::header_size, size - nv::pack::header_size);
    std::size_t offset = 0;
    nv::pack::DirectoryEntry entry;
    for (int i = 0; i < 64 && nv::pack::parse_directory_entry(directory, offset, entry); ++i) {
        nv::FileRequest request;
        engine.quit_request = false;
        nv::read_data_file(request, entry.name, true, true);
    }
    return 0;
}
