// The pack archives of a game: finding them, counting and indexing their entries into the
// global entry table, and reading entries back through it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "storage/data_file.h"

namespace nv {

struct Engine;
class PackFile;

// Opening an archive: checks its magic and version, counts its entries and appends it to the
// archive list. A file without the magic is skipped silently. 0, or -1 after a fatal report.
int add_pack_archive(Engine& e, std::string name, std::string host_path, bool update);

// Searches the program folder and its "pac" folder and opens every archive found, the update
// packs last in slot order. 0, or -1 after a fatal report.
int find_pack_archives(Engine& e);

// Reads every listed archive's directory into the entry table, applies the update packs and the
// duplicate rule, sets packed mode, and sorts the table by hash. 0, or -1 after a report.
int index_pack_archives(Engine& e);

// Reads the entry a lookup found into request.data. A read_* result; every failure is reported.
int read_pack_entry(Engine& e, FileRequest& request, std::string_view name);

// The same from `file`, the entry's archive already open: for callers that read many entries of
// one archive (nvpack extract) and open it once.
int read_pack_entry(Engine& e, const PackFile& file, FileRequest& request, std::string_view name);

}  // namespace nv
