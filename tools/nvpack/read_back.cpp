// list, verify, extract: reading an archive back.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "commands.h"
#include "engine/engine.h"
#include "host/encoding.h"
#include "storage/data_file.h"
#include "storage/loose_files.h"
#include "storage/pack_archives.h"
#include "storage/pack_listing.h"
#include "storage/pack_reader.h"
#include "tool_host.h"

namespace nv::nvpack {

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "nvpack: error: %s\n", message.c_str());
    return 2;
}

bool open_listing(const std::string& archive, PackFile& file, pack::ArchiveListing& listing) {
    std::string error;
    if (!file.open_path(archive, 0)) {
        std::fprintf(stderr, "nvpack: error: cannot open %s: %s\n", archive.c_str(), std::strerror(errno));
        return false;
    }
    if (!pack::read_archive_listing(file, listing, error)) {
        std::fprintf(stderr, "nvpack: error: %s: %s\n", archive.c_str(), error.c_str());
        return false;
    }
    return true;
}

// The host path an entry is written to, or "" when its name would leave the output folder.
std::string output_path(const std::string& out_folder, const std::string& name) {
    std::string path = out_folder;
    for (const std::string& part : name_components(name)) {
        if (part == "." || part == "..") return {};
        path += '/';
        path += host::sjis_to_utf8(part);
    }
    return path == out_folder ? std::string() : path;
}

}  // namespace

int list_archive(const std::string& archive) {
    std::string text;
    std::string error;
    if (!pack::describe_archive(archive, text, error)) {
        std::fprintf(stderr, "nvpack: error: %s\n", error.c_str());
        return 2;
    }
    std::fputs(text.c_str(), stdout);
    return 0;
}

int verify_archive(const std::string& archive) {
    PackFile file;
    pack::ArchiveListing listing;
    if (!open_listing(archive, file, listing)) return 2;
    enum { intact, repairable, beyond_repair };
    std::size_t counts[3] = {};
    std::vector<std::uint8_t> data;
    for (const pack::DirectoryEntry& e : listing.entries) {
        // Read as the engine reads it: checked, repaired, and inflated to its declared size.
        const pack::EntryRead read = pack::read_entry_data(file, e, data);
        const int state = read.result != pack::EntryReadResult::ok ? beyond_repair : read.repaired ? repairable : intact;
        ++counts[state];
        static const char* const labels[] = {"intact", "repairable", "damaged beyond repair"};
        std::printf("%-22s %s\n", labels[state], host::sjis_to_utf8(e.name).c_str());
    }
    std::printf("nvpack: %zu intact, %zu repairable, %zu damaged beyond repair\n", counts[0], counts[1], counts[2]);
    return counts[2] > 0 ? 1 : 0;
}

int extract_archive(const std::string& archive, const std::string& out_folder) {
    PackFile file;
    pack::ArchiveListing listing;
    if (!open_listing(archive, file, listing)) return 2;
    std::error_code ec;
    std::filesystem::create_directories(out_folder, ec);
    if (ec) return fail("cannot create the folder " + out_folder + ": " + ec.message());

    // The entries are read by the engine's own file access, so they are checked and repaired
    // exactly as a game would read them.
    ToolHost host;
    Engine engine(host);
    EngineScope scope(engine);
    engine.process.project_folder = "/nonexistent/";  // no loose files
    const std::string shown_name = host::utf8_to_sjis(std::filesystem::path(archive).filename().string());
    if (add_pack_archive(engine, shown_name, archive, false) != 0 || engine.storage.archives.empty() ||
        index_pack_archives(engine) != 0) {
        return fail("cannot index " + archive);
    }
    int status = 0;
    std::size_t written = 0;
    for (const pack::DirectoryEntry& e : listing.entries) {
        const std::string path = output_path(out_folder, e.name);
        if (path.empty()) {
            std::fprintf(stderr, "nvpack: error: the entry name %s leaves the output folder; skipped\n",
                         host::sjis_to_utf8(e.name).c_str());
            status = 1;
            continue;
        }
        engine.errors.shown = false;  // every failure gets its own report
        engine.quit_request = false;
        FileRequest request;
        if (find_pack_entry(request, e.name) != static_cast<int>(FileSource::pack)) {
            std::fprintf(stderr, "nvpack: error: %s is not found through its name hash (damaged directory)\n",
                         host::sjis_to_utf8(e.name).c_str());
            status = 1;
            continue;
        }
        if (read_data_file(request, e.name, true, false) != read_ok) {
            status = 1;
            continue;
        }
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(request.data.data()), static_cast<std::streamsize>(request.data.size()));
        if (!out) {
            std::fprintf(stderr, "nvpack: error: cannot write %s\n", path.c_str());
            status = 1;
            continue;
        }
        ++written;
    }
    std::printf("nvpack: extracted %zu of %zu entries into %s\n", written, listing.entries.size(), out_folder.c_str());
    return status;
}

}  // namespace nv::nvpack
