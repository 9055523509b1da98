// list, verify, extract: reading an archive back.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "commands.h"
#include "engine/default_error_texts.h"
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

namespace {

// Why an entry cannot be read the way the engine reads it, or "" when it can.
std::string read_problem(const PackFile& file, const pack::DirectoryEntry& e, const pack::EntryRead& read) {
    switch (read.result) {
    case pack::EntryReadResult::ok: return {};
    case pack::EntryReadResult::damaged:
        if (e.data_position > file.length() || pack::stored_length(e) > file.length() - e.data_position) {
            return "the archive ends before its data does";
        }
        return e.compression == pack::compression_deflated
                   ? "its stream is damaged or does not inflate to its size, and its repair data cannot mend it"
                   : "its bytes fail their check and its repair data cannot mend them";
    case pack::EntryReadResult::too_large: return "its stream inflates past its size (error 900040)";
    case pack::EntryReadResult::inflate_failed: return "it cannot be inflated (error 106010)";
    case pack::EntryReadResult::unknown_compression:
        return "unknown compression method " + std::to_string(e.compression);
    case pack::EntryReadResult::out_of_memory: return "there is not enough memory to read it";
    }
    return "it cannot be read";
}

// Why a name is refused, or "" when it is not: a name with a NUL byte ends there for the file
// system, so two entries could be written to one file; a name whose stored hash is not its own
// cannot be found by the engine.
std::string name_problem(const pack::DirectoryEntry& e) {
    if (e.name.find('\0') != std::string::npos) return "its name holds a NUL byte";
    if (pack::name_hash(e.name) != e.hash) return "its stored name hash is not its name's: the engine cannot find it";
    return {};
}

}  // namespace

int verify_archive(const std::string& archive) {
    PackFile file;
    pack::ArchiveListing listing;
    if (!open_listing(archive, file, listing)) return 2;
    enum { intact, repairable, beyond_repair, refused };
    static const char* const labels[] = {"intact", "repairable", "damaged beyond repair", "refused"};
    std::size_t counts[4] = {};
    std::vector<std::uint8_t> data;
    for (const pack::DirectoryEntry& e : listing.entries) {
        std::string problem = name_problem(e);
        int state = refused;
        if (problem.empty()) {
            // Read as the engine reads it: checked, repaired, and inflated to its declared size.
            const pack::EntryRead read = pack::read_entry_data(file, e, data);
            problem = read_problem(file, e, read);
            state = !problem.empty() ? beyond_repair : read.repaired ? repairable : intact;
        }
        ++counts[state];
        const std::string name = pack::printable_entry_name(e.name);
        if (problem.empty()) {
            std::printf("%-22s %s\n", labels[state], name.c_str());
        } else {
            std::printf("%-22s %s: %s\n", labels[state], name.c_str(), problem.c_str());
        }
    }
    std::printf("nvpack: %zu intact, %zu repairable, %zu damaged beyond repair, %zu refused\n", counts[intact],
                counts[repairable], counts[beyond_repair], counts[refused]);
    return counts[beyond_repair] + counts[refused] > 0 ? 1 : 0;
}

int extract_archive(const std::string& archive, const std::string& out_folder) {
    // The archive is opened once: the listing and every entry's data are read from this file.
    PackFile file;
    pack::ArchiveListing listing;
    if (!open_listing(archive, file, listing)) return 2;
    std::error_code ec;
    std::filesystem::create_directories(out_folder, ec);
    if (ec) return fail("cannot create the folder " + out_folder + ": " + ec.message());

    // The entries are found and read by the engine's own file access, so they are checked and
    // repaired exactly as a game would read them.
    ToolHost host;
    Engine engine(host);
    EngineScope scope(engine);
    engine.errors.table = default_error_table();  // no project: the texts a project gets by default
    engine.process.project_folder = "/nonexistent/";  // no loose files
    const std::string shown_name = host::utf8_to_sjis(std::filesystem::path(archive).filename().string());
    if (add_pack_archive(engine, shown_name, archive, false) != 0 || engine.storage.archives.empty() ||
        index_pack_archives(engine) != 0) {
        return fail("cannot index " + archive);
    }
    int status = 0;
    std::size_t written = 0;
    for (const pack::DirectoryEntry& e : listing.entries) {
        const std::string name = pack::printable_entry_name(e.name);
        if (e.name.find('\0') != std::string::npos) {
            std::fprintf(stderr, "nvpack: error: the entry name %s holds a NUL byte; skipped\n", name.c_str());
            status = 1;
            continue;
        }
        const std::string path = output_path(out_folder, e.name);
        if (path.empty()) {
            std::fprintf(stderr, "nvpack: error: the entry name %s leaves the output folder; skipped\n", name.c_str());
            status = 1;
            continue;
        }
        engine.errors.shown = false;  // every failure gets its own report
        engine.quit_request = false;
        FileRequest request;
        if (find_pack_entry(request, e.name) != static_cast<int>(FileSource::pack)) {
            std::fprintf(stderr, "nvpack: error: %s is not found through its name hash (damaged directory)\n",
                         name.c_str());
            status = 1;
            continue;
        }
        if (read_pack_entry(engine, file, request, e.name) != read_ok) {
            status = 1;
            continue;
        }
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(request.data.data()), static_cast<std::streamsize>(request.data.size()));
        if (!out) {
            std::fprintf(stderr, "nvpack: error: cannot write the entry %s into %s\n", name.c_str(), out_folder.c_str());
            status = 1;
            continue;
        }
        ++written;
    }
    std::printf("nvpack: extracted %zu of %zu entries into %s\n", written, listing.entries.size(), out_folder.c_str());
    return status;
}

}  // namespace nv::nvpack
