// Pack archives over arbitrary bytes: opening, indexing, lookup and entry reads with the check
// and repair. The input is written as the only archive of an empty game folder.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/engine.h"
#include "host/host.h"
#include "storage/data_file.h"
#include "storage/pack_archives.h"
#include "storage/pack_format.h"

namespace {

// A host that keeps the repair traces and error reports off the terminal.
class QuietHost final : public nv::host::Host {
public:
    const char* name() const override { return "quiet"; }
    std::uint32_t now_ms() override { return 0; }
    void sleep_ms(std::uint32_t) override {}
    bool create_window(int, const nv::host::WindowDescription&) override { return false; }
    void present(int, const nv::host::FrameView&, int, int) override {}
    bool poll_event(nv::host::Event&) override { return false; }
    nv::host::MessageBoxAnswer message_box(std::string_view, std::string_view,
                                           nv::host::MessageBoxButtons) override {
        return 0;
    }
    nv::host::ErrorDialogResult error_dialog(std::string_view, std::string_view,
                                             nv::host::EditButton) override {
        return nv::host::ErrorDialogResult::closed;
    }
    void print_error(std::string_view, std::string_view) override {}
};

const std::string& game_folder();

// The folder and its archive go when the process ends, so that runs leave nothing in /tmp.
void remove_game_folder() {
    ::unlink((game_folder() + "data.vpf").c_str());
    ::rmdir(game_folder().c_str());
}

const std::string& game_folder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/nerivo-pack-fuzz-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        return made != nullptr ? std::string(made) + "/" : std::string("/tmp/");
    }();
    // Registered once the name is made, so that it runs before the name is destroyed.
    [[maybe_unused]] static const bool removed_at_exit = folder != "/tmp/" && std::atexit(remove_game_folder) == 0;
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QuietHost host;
    const std::string path = game_folder() + "data.vpf";
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }

    nv::Engine engine(host);
    nv::EngineScope scope(engine);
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
        // Straight to the pack lookup: loose files are not what is fuzzed here.
        if (nv::find_pack_entry(request, entry.name) == static_cast<int>(nv::FileSource::pack)) {
            nv::read_data_file(request, entry.name, true, false);
        }
    }
    return 0;
}
