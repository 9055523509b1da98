// Reading data files: one routine that finds a relative name such as "nvbin\nvc.vbn" in
// memory files, compiler-handed files, loose files or pack entries, and returns it whole.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nv {

enum class FileSource : std::uint8_t { none = 0, loose = 1, pack = 2, handed = 3, memory = 4 };

enum class FileType : std::uint8_t {
    unknown = 0, bmp = 1, png = 2, jpeg = 3, gif = 4, wav = 5, ogg = 6, psd = 7
};

// One read: filled by the lookup, completed by the read, owned by the caller.
struct FileRequest {
    std::vector<std::uint8_t> data;  // the delivered bytes
    FileSource source = FileSource::none;
    FileType file_type = FileType::unknown;
    int entry = -1;                  // pack: index in the global entry table
    int pack = -1;                   // pack: index of the archive
    std::uint32_t entry_position = 0;  // pack: position of the entry's compression flag
    int handed_index = -1;
    int memory_group = -1;
    int memory_index = -1;
    std::string loose_path;          // loose: the host path that was found

    std::uint32_t size() const { return static_cast<std::uint32_t>(data.size()); }
};

// Results of read_data_file.
constexpr int read_ok = 0;
constexpr int read_not_found = -1;
constexpr int read_damaged = -2;
constexpr int read_failed = -3;

// Reads `name` (Shift-JIS, "\" separators) whole. With `locate` the sources are searched in
// order (memory files, compiler-handed files, then loose files and pack entries, the last two
// swapped in embedded mode); without it the request must carry a source from a lookup routine.
// A name that is not found is reported (fatal) only when `report_errors` is set; a file that is
// found but cannot be read, or a damaged pack entry, is always reported.
int read_data_file(FileRequest& request, std::string_view name, bool report_errors, bool locate);

// Lookup routines: the source number when found, 0 when not. The pack lookup answers from the
// entry table in memory; the archive is opened by the read (901040 when it cannot be).
int find_memory_file(FileRequest& request, std::string_view name);
int find_handed_file(FileRequest& request, std::string_view name);
int find_loose_file(FileRequest& request, std::string_view name);
int find_pack_entry(FileRequest& request, std::string_view name);

// True when `name` ends with `suffix`, letter case ignored.
bool ends_with(std::string_view name, std::string_view suffix);

// A file the compiler handed over in development mode.
struct HandedFile {
    std::string name;  // Shift-JIS, e.g. "nvbin\nvc.vbn"
    std::vector<std::uint8_t> data;
};

// A named buffer registered by a script.
struct MemoryFile {
    std::string name;
    FileType type = FileType::unknown;
    std::vector<std::uint8_t> data;
};

constexpr int memory_file_groups = 4;

}  // namespace nv
