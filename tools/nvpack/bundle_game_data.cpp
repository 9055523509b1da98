/*
 * Packs a game folder's data into one archive by merging two sources in a fixed order. First the
 * folder's loose files are scanned. Then an engine is set up on the folder, so that its own code
 * finds and indexes the pack archives. Loose files and then archive entries go into one map keyed
 * by lowered name, where the first name inserted wins. Archive files themselves, author files and
 * the skipped folder are left out. The rest is written in name order, each entry read from disk or
 * through the engine's reader while the engine scope is still open, and is then shown to the
 * visitor.
 */
#include "bundle_game_data.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

#include "engine/default_error_texts.h"
#include "engine/engine.h"
#include "file_bytes.h"
#include "folder_scan.h"
#include "host/encoding.h"
#include "storage/data_file.h"
#include "storage/loose_files.h"
#include "storage/names.h"
#include "storage/pack_archives.h"
#include "storage/pack_file.h"
#include "storage/pack_reader.h"
#include "tool_host.h"

namespace nv::nvpack {

namespace {

namespace fs = std::filesystem;

// Prints the message and returns 2, the status for every failure other than a damaged archive
// entry.
int fail(const std::string& message) {
    std::fprintf(stderr, "nvpack: error: %s\n", message.c_str());
    return 2;
}

bool ends_with_ignoring_case(const std::string& name, std::string_view suffix) {
    // Only the last suffix.size() characters are compared, so a name shorter than the suffix never
    // matches.
    return name.size() >= suffix.size() && same_name_ignoring_case(name.substr(name.size() - suffix.size()), suffix);
}

// The entry name of `folder` relative to `root` ("cg\\bg"), or "" when it does not lie inside.
std::string entry_prefix_inside(const std::string& root, const std::string& folder) {
    if (folder.empty()) return {};
    std::error_code ec;
    // weakly_canonical resolves links and "..", so relative and linked paths compare alike; both
    // calls share `ec`, and a failure in either one yields "".
    const fs::path relative = fs::weakly_canonical(folder, ec).lexically_relative(fs::weakly_canonical(root, ec));
    const std::string text = relative.generic_string();
    // For example, root "game" and folder "game/cg/bg" give "cg/bg". A folder equal to the root
    // gives "." and one outside it gives "../x"; both are refused, so the whole game is never
    // skipped.
    if (ec || text.empty() || text == "." || text.rfind("..", 0) == 0) return {};
    // Scanned entry names are Shift-JIS with backslashes, so the prefix is converted to compare
    // with them byte for byte.
    std::string name = host::utf8_to_sjis(text);
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
}

bool inside(const std::string& name, const std::string& prefix) {
    // The separator check keeps prefix "cg" from matching "cgx\\a", and an empty prefix matches
    // nothing.
    return !prefix.empty() && (name == prefix || (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
                                                  name[prefix.size()] == '\\'));
}

// True when a part of the name is hidden (starts with "."), or it lies in the top-level folder
// `save` (the author's saves) or `system` (a compiler the project carries).
bool in_author_folder(const std::string& name) {
    const std::vector<std::string> parts = name_components(name);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (!parts[i].empty() && parts[i][0] == '.') return true;
    }
    // The `parts.size() > 1` test catches only files inside `save` or `system`, not a top-level
    // file of that name.
    return parts.size() > 1 && (same_name_ignoring_case(parts[0], "save") || same_name_ignoring_case(parts[0], "system"));
}

struct Entry {
    std::string name;
    std::string host_path;  // a loose file; "" for an archive's entry, read through the engine
    std::uint64_t size = 0;
};

}  // namespace

bool is_author_file(const std::string& name) {
    // The settings names count only at the top level; "sub\\project.cfg" is kept.
    const bool top_level = name_components(name).size() == 1;
    if (in_author_folder(name)) return true;
    if (top_level && (same_name_ignoring_case(name, "project.cfg") || same_name_ignoring_case(name, "nvcfg.dat"))) return true;
    return ends_with_ignoring_case(name, ".nvs") || ends_with_ignoring_case(name, ".nvi");
}

bool game_has_script_sources(const std::string& game_folder) {
    std::vector<SourceFile> files;
    std::string error;
    // A folder that cannot be scanned counts as having no sources.
    if (!scan_folder(game_folder, "", files, error)) return false;
    return std::any_of(files.begin(), files.end(), [](const SourceFile& f) {
        return ends_with_ignoring_case(f.name, ".nvs") && !in_author_folder(f.name);
    });
}

int pack_game_data(const std::string& game_folder, const std::string& skip_folder, const std::string& out,
                   const pack::EntryOptions& options, const EntryVisitor& visit) {
    std::vector<SourceFile> files;
    std::string error;
    if (!scan_folder(game_folder, out, files, error)) return fail(error);

    // The archives are found and read by the engine's own code, so that what is packed is what
    // the game would have read from its folder.
    ToolHost host;
    Engine engine(host);
    EngineScope scope(engine);
    engine.errors.table = default_error_table();
    // The engine's folders are set to the absolute, normalised path with a trailing '/'.
    std::string folder = fs::absolute(game_folder).lexically_normal().string();
    if (folder.back() != '/') folder.push_back('/');
    engine.process.program_folder = folder;
    engine.process.project_folder = folder;
    if (find_pack_archives(engine) != 0) return 2;
    // Indexing runs only when archives were found.
    if (!engine.storage.archives.empty() && index_pack_archives(engine) != 0) return 2;

    // Archives are matched by device and inode, so that a loose archive file is not packed as data
    // even when it is reached through another path or a link.
    std::set<std::pair<dev_t, ino_t>> archive_files;
    for (const PackArchive& a : engine.storage.archives) {
        struct stat st{};
        if (::stat(a.host_path.c_str(), &st) == 0) archive_files.insert({st.st_dev, st.st_ino});
    }
    const std::string skipped = entry_prefix_inside(game_folder, skip_folder);
    // emplace never overwrites, so loose files, inserted first, win over archive entries with the
    // same name in any letter case.
    std::map<std::string, Entry> entries;  // by lowered name: the engine ignores letter case
    for (const SourceFile& f : files) {
        struct stat st{};
        if (is_author_file(f.name) || inside(f.name, skipped)) continue;
        if (::stat(f.host_path.c_str(), &st) == 0 && archive_files.count({st.st_dev, st.st_ino}) != 0) continue;
        entries.emplace(lowered_name(f.name), Entry{f.name, f.host_path, f.size});
    }
    for (const PackArchive& a : engine.storage.archives) {
        PackFile file;
        pack::ArchiveListing listing;
        if (!file.open_path(a.host_path, 0) || !pack::read_archive_listing(file, listing, error)) {
            return fail("cannot read the archive " + a.host_path + (error.empty() ? "" : ": " + error));
        }
        for (const pack::DirectoryEntry& e : listing.entries) {
            // Entries from earlier archives in the engine's list win over later ones; these
            // entries carry no host path, so they are read through the engine.
            if (!is_author_file(e.name)) entries.emplace(lowered_name(e.name), Entry{e.name, {}, 0});
        }
    }
    // The compiled configuration must be present, either loose or in an archive; without it the
    // result would not run as a game.
    if (entries.count(lowered_name("nvbin\\nvcfg.vbn")) == 0) {
        return fail(game_folder + " holds no compiled game (nvbin/nvcfg.vbn), loose or in an archive, and no scripts");
    }
    if (entries.size() > pack::max_entries) {
        return fail("too many files: " + std::to_string(entries.size()) + " (an archive holds at most " +
                    std::to_string(pack::max_entries) + ")");
    }

    std::vector<Entry> ordered;
    for (auto& [key, e] : entries) ordered.push_back(std::move(e));
    // The entries are sorted by their own names, not by the lowered keys. The writer takes every
    // name up front and then the data in that same order.
    std::sort(ordered.begin(), ordered.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    std::vector<std::string> names;
    for (const Entry& e : ordered) names.push_back(e.name);
    pack::ArchiveWriter writer;
    if (!writer.open(out, names, error)) return fail(error);
    for (const Entry& e : ordered) {
        std::vector<std::uint8_t> data;
        if (!e.host_path.empty()) {
            // The size is checked from the scan before the file is read.
            if (e.size > 0xFFFFFFFFu) return fail(e.host_path + " is larger than 4 GiB, the limit of the format");
            if (!read_file_bytes(e.host_path, data)) return fail("cannot read " + e.host_path);
        } else {
            // Damage is reported by the engine's reader, with the entry and the archive named.
            FileRequest request;
            // Returns 1, a status of its own, because the engine has already reported the damaged
            // entry.
            if (read_data_file(request, e.name, true, true) != read_ok) return 1;
            data = std::move(request.data);
        }
        if (!writer.add(data, options, error)) return fail(error);
        // The visitor sees each entry's bytes after they have been added.
        if (visit) visit(e.name, data);
    }
    if (!writer.finish(error)) return fail(error);
    return 0;
}

}  // namespace nv::nvpack
