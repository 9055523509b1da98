// Finding, opening and indexing the pack archives at start-up.
#include "storage/pack_archives.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <new>
#include <numeric>
#include <unordered_map>
#include <vector>

#include "engine/engine.h"
#include "host/encoding.h"
#include "storage/names.h"
#include "storage/pack_file.h"
#include "storage/pack_format.h"

namespace nv {

namespace {

struct SearchFolder {
    std::string name;       // Shift-JIS, "\" separators: "." or ".\pac"
    std::string host_path;  // ends in "/"
    int depth = 1;
};

// Only the "pac" folder directly under the program folder is searched.
constexpr int max_search_depth = 1;

// "update1.vpf" .. "update9.vpf": the slot number, else 0.
int update_slot(std::string_view file_name) {
    if (file_name.size() != 11) return 0;
    const char digit = file_name[6];
    if (digit < '1' || digit > '9') return 0;
    if (!same_name_ignoring_case(file_name.substr(0, 6), "update") ||
        !same_name_ignoring_case(file_name.substr(7), ".vpf")) {
        return 0;
    }
    return digit - '0';
}

struct FolderItem {
    std::string name;  // as stored on disk
    bool folder = false;
};

// The folder's entries sorted by name, so the opening order does not depend on the file system.
std::vector<FolderItem> list_folder(const std::string& host_path) {
    std::vector<FolderItem> items;
    DIR* dir = ::opendir(host_path.c_str());
    if (dir == nullptr) return items;
    while (const dirent* d = ::readdir(dir)) {
        const std::string name = d->d_name;
        if (name == "." || name == "..") continue;
        struct stat st{};
        if (::stat((host_path + name).c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            items.push_back({name, true});
        } else if (S_ISREG(st.st_mode)) {
            items.push_back({name, false});
        }
    }
    ::closedir(dir);
    std::sort(items.begin(), items.end(), [](const FolderItem& a, const FolderItem& b) {
        const std::string la = lowered_name(a.name), lb = lowered_name(b.name);
        return la != lb ? la < lb : a.name < b.name;
    });
    return items;
}

// A name of the directories being indexed, seen where it is kept.
struct NameView {
    std::uint32_t hash;
    std::string_view name;

    bool operator==(const NameView&) const = default;
};

struct NameViewHash {
    std::size_t operator()(const NameView& key) const noexcept { return PackNameKeyHash{}(key.hash, key.name); }
};

struct IndexedEntry {
    std::uint32_t hash;
    int archive;
    std::uint32_t position;
    std::uint8_t type;
    std::uint32_t order;  // index in directory order, where its name is kept
};

}  // namespace

int add_pack_archive(Engine& e, std::string name, std::string host_path, bool update) {
    PackFile file;
    std::array<std::uint8_t, pack::header_size> bytes{};
    if (!file.open_path(host_path, pack_base(e))) {
        report_error(901040, true, name);
        return -1;
    }
    pack::Header header;
    // Too short to hold a header, or another magic: not an archive of ours.
    if (!file.read_at(0, bytes.data(), 12)) return 0;
    if (!pack::parse_header(bytes, header)) return 0;
    if (header.version < pack::oldest_version) {
        report_error(104120, true, name);
        return -1;
    }
    if (header.entry_count > pack::max_entries - e.storage.counted_entries) {
        report_error(104140, true, pack::max_entries);
        return -1;
    }
    e.storage.counted_entries += header.entry_count;
    if (e.storage.archives.size() >= static_cast<std::size_t>(pack::max_archives)) {
        report_error(104130, true, pack::max_archives);
        return -1;
    }
    e.storage.archives.push_back({std::move(name), std::move(host_path), update});
    return 0;
}

int find_pack_archives(Engine& e) {
    std::vector<SearchFolder> folders;
    folders.push_back({".", e.process.program_folder.empty() ? "./" : e.process.program_folder, 1});
    std::array<PackArchive, pack::update_slots + 1> updates{};

    for (std::size_t f = 0; f < folders.size(); ++f) {
        const SearchFolder folder = folders[f];
        for (const FolderItem& item : list_folder(folder.host_path)) {
            const std::string item_name = host::utf8_to_sjis(item.name);
            if (item.folder) {
                if (!same_name_ignoring_case(item_name, "pac") || folder.depth > max_search_depth) {
                    continue;
                }
                if (folders.size() >= static_cast<std::size_t>(pack::max_folders)) {
                    report_error_plain(104110, true);
                    return -1;
                }
                if (folder.depth >= pack::max_folder_depth) {
                    report_error_plain(104111, true);
                    return -1;
                }
                folders.push_back({folder.name + "\\" + item_name,
                                   folder.host_path + item.name + "/", folder.depth + 1});
                continue;
            }
            if (!ends_with(item_name, ".vpf")) continue;
            std::string name = lowered_name(folder.name + "\\" + item_name);
            std::string host_path = folder.host_path + item.name;
            if (const int slot = update_slot(item_name)) {
                updates[static_cast<std::size_t>(slot)] = {std::move(name), std::move(host_path), true};
            } else if (add_pack_archive(e, std::move(name), std::move(host_path), false) != 0) {
                return -1;
            }
        }
    }
    for (int slot = 1; slot <= pack::update_slots; ++slot) {
        PackArchive& u = updates[static_cast<std::size_t>(slot)];
        if (u.host_path.empty()) continue;
        if (add_pack_archive(e, std::move(u.name), std::move(u.host_path), true) != 0) return -1;
    }
    return 0;
}

int index_pack_archives(Engine& e) {
    std::vector<IndexedEntry> table;
    // Plain names in directory order. Never reallocated (room for every counted entry is made
    // first), so the views below stay valid.
    std::vector<std::string> names;
    // The duplicate rule meets an entry with the earlier entries of equal hash and compares
    // names byte for byte (equal coded names are equal plain names): keyed by both, each entry
    // is one look-up however many names share a hash.
    std::unordered_map<NameView, std::size_t, NameViewHash> earlier;
    try {
        table.reserve(e.storage.counted_entries);
        names.reserve(e.storage.counted_entries);
        for (std::size_t a = 0; a < e.storage.archives.size(); ++a) {
            const PackArchive& archive = e.storage.archives[a];
            PackFile file;
            std::array<std::uint8_t, pack::header_size> bytes{};
            pack::Header header;
            if (!file.open(e, static_cast<int>(a))) {
                report_error(901040, true, archive.name);
                return -1;
            }
            // A directory that does not fit the file or the entry limit is not of this format.
            const std::size_t directory_limit =
                pack::max_entries * pack::directory_entry_size(pack::max_name_length);
            if (!file.read_at(0, bytes.data(), bytes.size()) || !pack::parse_header(bytes, header) ||
                header.entry_count > pack::max_entries - table.size() ||
                header.entry_count > names.capacity() - names.size() ||  // more than when counted
                header.directory_size > directory_limit ||
                header.directory_size > file.length() - pack::header_size) {
                report_error(104120, true, archive.name);
                return -1;
            }
            std::vector<std::uint8_t> directory(header.directory_size);
            if (!file.read_at(pack::header_size, directory.data(), directory.size())) {
                report_error(901040, true, archive.name);
                return -1;
            }
            std::size_t offset = 0;
            for (std::uint32_t i = 0; i < header.entry_count; ++i) {
                pack::DirectoryEntry entry;
                if (!pack::parse_directory_entry(directory, offset, entry)) {
                    report_error(104120, true, archive.name);
                    return -1;
                }
                const std::size_t index = table.size();
                table.push_back({entry.hash, static_cast<int>(a),
                                 static_cast<std::uint32_t>(pack::header_size + entry.offset + 4), entry.file_type,
                                 static_cast<std::uint32_t>(index)});
                if (same_name_ignoring_case(entry.name, pack::configuration_entry)) {
                    e.process.packed_mode = true;
                }
                const std::string_view name = names.emplace_back(std::move(entry.name));
                const auto [same, added] = earlier.try_emplace(NameView{entry.hash, name}, index);
                if (!added) {
                    if (!archive.update) {
                        report_error(104150, true, name);
                        return -1;
                    }
                    // The update pack's entry replaces the earlier one: the earlier hash is
                    // negated so no lookup of this name reaches it again.
                    const std::size_t replaced = same->second;
                    same->second = index;
                    table[replaced].hash = table[replaced].hash == 0 ? 1 : 0;
                    earlier.try_emplace(NameView{table[replaced].hash, names[replaced]}, replaced);
                }
            }
        }
        earlier = {};
        std::stable_sort(table.begin(), table.end(),
                         [](const IndexedEntry& a, const IndexedEntry& b) { return a.hash < b.hash; });
        PackEntryTable& out = e.storage.entries;
        out.hashes.resize(table.size());
        out.archives.resize(table.size());
        out.positions.resize(table.size());
        out.types.resize(table.size());
        out.by_name.clear();
        out.by_name.reserve(table.size());
        for (std::size_t i = 0; i < table.size(); ++i) {
            out.hashes[i] = table[i].hash;
            out.archives[i] = table[i].archive;
            out.positions[i] = table[i].position;
            out.types[i] = table[i].type;
            // In table order, so the first entry of a hash and name keeps it.
            std::string& name = names[table[i].order];
            lower_name(name);
            out.by_name.try_emplace(PackNameKey{table[i].hash, std::move(name)}, static_cast<std::uint32_t>(i));
        }
    } catch (const std::bad_alloc&) {
        report_error_plain(100010, true);
        return -1;
    }
    return 0;
}

}  // namespace nv
