// nvpack check: what in a game folder the engine will refuse or show differently from the
// author's viewer and player, with the reason and the fix.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

#include "asset_check.h"
#include "bundle_game_data.h"
#include "commands.h"
#include "engine/default_error_texts.h"
#include "engine/engine.h"
#include "file_bytes.h"
#include "folder_scan.h"
#include "host/encoding.h"
#include "script_references.h"
#include "storage/names.h"
#include "storage/pack_archives.h"
#include "storage/pack_file.h"
#include "storage/pack_reader.h"
#include "tool_host.h"

namespace nv::nvpack {

namespace {

namespace fs = std::filesystem;

// An entry name as the author sees it: UTF-8 with "/" separators.
std::string shown_name(const std::string& sjis_name) {
    // The conversion comes before the swap because in Shift_JIS a 0x5C byte can be the second half
    // of a two-byte character. Swapping before converting would break such names.
    std::string name = host::sjis_to_utf8(sjis_name);
    std::replace(name.begin(), name.end(), '\\', '/');  // UTF-8 never has 0x5C inside a character
    return name;
}

// The script's spelling with "/" turned into "\" outside two-byte characters, as entry names
// are written.
std::string entry_spelling(const std::string& name) {
    // For example, "bg/sky" becomes "bg\sky", the form in which archive entry names are added to
    // KnownNames.
    std::string out = name;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out[i] == '/' && !is_trail_byte(out, i)) out[i] = '\\';
    }
    return out;
}

// The compare is case-insensitive through lowered_name, so "BG.PNG" has the ending ".png". The
// caller passes the array's length as count.
bool has_ending(const std::string& name, const char* const* endings, std::size_t count) {
    const std::string lowered = lowered_name(name);
    for (std::size_t k = 0; k < count; ++k) {
        const std::string_view e(endings[k]);
        if (lowered.size() >= e.size() && lowered.compare(lowered.size() - e.size(), e.size(), e) == 0) return true;
    }
    return false;
}

// The names the engine tries for a script's name, in its order.
std::vector<std::string> candidates(const NamedAsset& asset, const ScriptReferences& refs) {
    static const char* const image_endings[] = {".bmp", ".png", ".jpg", ".gif"};
    // The *_by_code tables turn the script's search-order codes into endings; index 0 is empty, so
    // only codes 1 to 4 (images) or 1 to 2 (sounds) are used, and others are skipped. For example,
    // image_search_order {2, 1} with "bg" tries "bg.bmp" and then "bg.png". A name that already
    // ends in a known ending is tried only as written.
    static const char* const image_by_code[] = {"", ".png", ".bmp", ".jpg", ".gif"};
    static const char* const sound_endings[] = {".wav", ".ogg"};
    static const char* const sound_by_code[] = {"", ".ogg", ".wav"};
    const std::string name = entry_spelling(asset.name);
    std::vector<std::string> out;
    if (asset.kind == NamedAsset::Kind::image) {
        if (has_ending(name, image_endings, 4)) return {name};
        for (const std::uint8_t code : refs.image_search_order)
            if (code >= 1 && code <= 4) out.push_back(name + image_by_code[code]);
    } else {
        if (has_ending(name, sound_endings, 2)) return {name};
        for (const std::uint8_t code : refs.sound_search_order)
            if (code >= 1 && code <= 2) out.push_back(name + sound_by_code[code]);
    }
    return out;
}

// Every name the game can read: loose files and the entries of the archives the engine opens.
struct KnownNames {
    // exact answers exact-spelling lookups. by_lowered serves the case-insensitive fallback.
    std::set<std::string> exact;
    std::map<std::string, std::string> by_lowered;  // lowered name -> its real spelling
    void add(const std::string& name) {
        exact.insert(name);
        // emplace keeps the first spelling when two names differ only in letter case; later ones
        // do not replace it.
        by_lowered.emplace(lowered_name(name), name);
    }
};

// Builds a throwaway engine on a ToolHost with the folder as both its program and project folder.
// find_pack_archives then finds the same archives the engine would open for this game. The folder
// is made absolute and normalized, and it ends with '/'.
bool add_archive_entries(const std::string& folder, KnownNames& known, std::string& error) {
    ToolHost host;
    Engine engine(host);
    EngineScope scope(engine);
    engine.errors.table = default_error_table();
    std::string root = fs::absolute(folder).lexically_normal().string();
    if (root.back() != '/') root.push_back('/');
    engine.process.program_folder = root;
    engine.process.project_folder = root;
    if (find_pack_archives(engine) != 0) {
        error = "cannot open the archives in " + folder;
        return false;
    }
    for (const PackArchive& a : engine.storage.archives) {
        PackFile file;
        pack::ArchiveListing listing;
        // One archive that cannot be opened or listed stops the whole check. The reader's own
        // message is appended when it left one.
        if (!file.open_path(a.host_path, 0) || !pack::read_archive_listing(file, listing, error)) {
            error = "cannot read the archive " + a.host_path + (error.empty() ? "" : ": " + error);
            return false;
        }
        // Entry names are stored as written in the archive (Shift_JIS with '\'), the same form
        // entry_spelling gives candidates.
        for (const pack::DirectoryEntry& e : listing.entries) known.add(e.name);
    }
    return true;
}

// Each asset is checked once per kind and case-insensitive name, at its first reference.
// Candidates are tried in the engine's order. An exact match ends the search silently. A case-only
// match ends it with a warning naming the real file, even if a later candidate would match
// exactly. With no match at all, one warning lists every tried name in UTF-8. Every finding made
// here has fails false, so it never changes the exit status.
void check_references(const ScriptReferences& refs, const KnownNames& known, std::vector<AssetFinding>& out) {
    std::set<std::pair<NamedAsset::Kind, std::string>> seen;
    for (const NamedAsset& asset : refs.assets) {
        if (!seen.insert({asset.kind, lowered_name(asset.name)}).second) continue;
        const std::string where = asset.script + " line " + std::to_string(asset.line);
        const char* kind = asset.kind == NamedAsset::Kind::image ? "image" : "sound";
        const std::string quoted = "\"" + host::sjis_to_utf8(asset.name) + "\"";
        const std::vector<std::string> tried = candidates(asset, refs);
        bool found = false;
        for (const std::string& name : tried) {
            if (known.exact.count(name) != 0) {
                found = true;
                break;
            }
            const auto it = known.by_lowered.find(lowered_name(name));
            if (it != known.by_lowered.end()) {
                out.push_back({where,
                               std::string("the ") + kind + " " + quoted + " is the file \"" + shown_name(it->second) +
                                   "\" only when letter case is ignored: this engine finds it, but a case-sensitive "
                                   "copy of the game or a tool may not",
                               "spell the name in the script exactly as the file is named (or rename the file)",
                               false});
                found = true;
                break;
            }
        }
        if (found) continue;
        std::string tried_text;
        for (const std::string& name : tried) tried_text += (tried_text.empty() ? "" : ", ") + shown_name(name);
        out.push_back({where,
                       std::string("the ") + kind + " " + quoted + " is in no file or archive of the folder (tried " +
                           tried_text + "): " +
                           (asset.kind == NamedAsset::Kind::image ? "the layer stays empty" : "nothing is played"),
                       "add the file, or correct the name in the script", false});
    }
}

}  // namespace

// Returns 2 when the folder is not a directory, cannot be scanned, or its archives cannot be read.
// Otherwise it returns 1 if any finding fails, else 0. Author files are neither known nor
// inspected. Every other loose file is registered as known, and only the inspected kinds are read.
// A file that cannot be read becomes a failing finding instead of ending the run. A compile error
// is a failing finding, but references are still checked.
int check_project(const std::string& project_dir) {
    struct stat st{};
    if (::stat(project_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "nvpack: error: %s is not a folder\n", project_dir.c_str());
        return 2;
    }
    std::vector<SourceFile> files;
    std::string error;
    if (!scan_folder(project_dir, "", files, error)) {
        std::fprintf(stderr, "nvpack: error: %s\n", error.c_str());
        return 2;
    }
    std::vector<AssetFinding> findings;
    KnownNames known;
    for (const SourceFile& f : files) {
        if (is_author_file(f.name)) continue;
        known.add(f.name);
        const std::string name = shown_name(f.name);
        if (!is_inspected_asset(name)) continue;
        std::vector<std::uint8_t> bytes;
        if (!read_file_bytes(f.host_path, bytes)) {
            findings.push_back({name, "cannot be read", "check the file's permissions", true});
            continue;
        }
        for (AssetFinding& finding : inspect_asset(name, bytes)) findings.push_back(std::move(finding));
    }
    if (!add_archive_entries(project_dir, known, error)) {
        std::fprintf(stderr, "nvpack: error: %s\n", error.c_str());
        return 2;
    }
    if (game_has_script_sources(project_dir)) {
        const ScriptReferences refs = find_script_references(project_dir);
        if (!refs.compile_error.empty()) {
            findings.push_back({"scripts", "do not compile:\n" + refs.compile_error, "correct the script", true});
        }
        check_references(refs, known, findings);
    }

    int failing = 0;
    for (const AssetFinding& f : findings) {
        failing += f.fails ? 1 : 0;
        std::printf("%s: %s: %s\n    fix: %s\n", f.fails ? "error" : "warning", f.file.c_str(), f.problem.c_str(),
                    f.fix.c_str());
    }
    if (findings.empty()) {
        std::printf("nvpack check: no problems found in %s\n", project_dir.c_str());
    } else {
        // For example, 3 findings with 1 failing print "3 problems, 1 of them stops the game".
        std::printf("nvpack check: %zu problem%s, %d of them stop%s the game\n", findings.size(),
                    findings.size() == 1 ? "" : "s", failing, failing == 1 ? "s" : "");
    }
    return failing > 0 ? 1 : 0;
}

}  // namespace nv::nvpack
