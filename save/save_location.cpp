#include "save/save_location.h"

#include <zlib.h>

#include <cstdio>

#include "engine/engine.h"
#include "host/encoding.h"
#include "save/save_names.h"
#include "storage/loose_files.h"

namespace nv::save {

namespace {

// A folder name stays well under the 255-byte limit of a name: a long key keeps its end (the
// game's own folder names) behind a checksum of the whole key, so that keys stay distinct.
std::string folder_name_for_key(const std::string& key) {
    constexpr std::size_t longest = 200;
    if (key.size() <= longest) return key;
    char sum[16];
    std::snprintf(sum, sizeof sum, "%08lx",
                  crc32(0, reinterpret_cast<const Bytef*>(key.data()), static_cast<uInt>(key.size())));
    return std::string(sum) + key.substr(key.size() - (longest - 8));
}

}  // namespace

std::string write_folder(const Engine& e) {
    if (!e.process.read_only_folder) return e.process.project_folder + "save/";
    return e.process.data_folder + "nerivo/" + folder_name_for_key(e.process.project_key) + "/save/";
}

FilePaths file_paths(const Engine& e, std::string_view leaf) {
    FilePaths paths;
    const std::string folder = write_folder(e);
    if (e.process.read_only_folder) {
        paths.existing = resolve_loose_file(folder, leaf);
        paths.target = paths.existing;
        if (paths.existing.empty()) paths.existing = resolve_loose_file(e.process.project_folder, std::string(folder_text) + std::string(leaf));
    } else {
        paths.existing = resolve_loose_file(e.process.project_folder, std::string(folder_text) + std::string(leaf));
        paths.target = paths.existing;
    }
    if (paths.target.empty()) paths.target = folder + host::sjis_to_utf8(leaf);
    return paths;
}

}  // namespace nv::save
