// Finding a name in the global entry table and reading the entry it names.
#include <algorithm>
#include <array>

#include "engine/engine.h"
#include "engine/error_texts.h"
#include "host/host.h"
#include "storage/data_file.h"
#include "storage/names.h"
#include "storage/pack_archives.h"
#include "storage/pack_file.h"
#include "storage/pack_format.h"
#include "storage/pack_reader.h"

namespace nv {

namespace {

// Reports damage to `name` in the named archive and returns read_damaged, so a caller can report
// and return in one statement.
int report_damaged(const std::string& pack_name, std::string_view name) {
    report_error(104100, true, pack_name, name);
    return read_damaged;
}

// Formats the entry name into a trace message of at most report_buffer_size and hands it to the
// engine's host.
void trace_repair(Engine& e, std::string_view format, std::string_view name) {
    const FormatArg args[] = {FormatArg(name)};
    e.host.trace(format_text(format, args, report_buffer_size));
}

}  // namespace

// Returns 0 on a miss. On a hit it fills `request` and returns FileSource::pack as an int. The
// hash test rejects most misses cheaply, and the map then confirms the exact name. Example: an
// entry recorded at position 100 with a 7-byte name gets entry_position 109.
int find_pack_entry(FileRequest& request, std::string_view name) {
    const PackEntryTable& table = current_engine().storage.entries;
    const std::uint32_t hash = pack::name_hash(name);
    // A miss on the hash costs no more than a search of the sorted hashes.
    if (!std::binary_search(table.hashes.begin(), table.hashes.end(), hash)) return 0;
    // The key pairs the hash with the lowered name, so names that share a hash stay distinct and
    // letter case is ignored.
    const auto found = table.by_name.find(PackNameKey{hash, lowered_name(name)});
    if (found == table.by_name.end()) return 0;
    const std::size_t i = found->second;
    const std::uint8_t type = table.types[i];
    // A type byte above psd becomes unknown rather than an out-of-range enum value.
    request.file_type = type <= static_cast<std::uint8_t>(FileType::psd) ? static_cast<FileType>(type) : FileType::unknown;
    // The compression flag follows the coded length byte, the name and the type byte.
    request.entry_position = table.positions[i] + static_cast<std::uint32_t>(name.size()) + 2;
    request.entry = static_cast<int>(i);
    request.pack = table.archives[i];
    request.source = FileSource::pack;
    return static_cast<int>(FileSource::pack);
}

// Checks the archive index before anything indexes `archives`. If the archive cannot be opened,
// the error names the archive rather than the entry.
int read_pack_entry(Engine& e, FileRequest& request, std::string_view name) {
    if (request.pack < 0 || static_cast<std::size_t>(request.pack) >= e.storage.archives.size()) {
        return read_failed;
    }
    PackFile file;
    if (!file.open(e, request.pack)) {
        report_error(901040, true, e.storage.archives[static_cast<std::size_t>(request.pack)].name);
        return read_failed;
    }
    return read_pack_entry(e, file, request, name);
}

// Rebuilds the entry's compression, sizes, position and check from the bytes at entry_position,
// with four-byte fields at offsets 1, 5, 9 and 13. It then reads through read_entry_data and maps
// each outcome to an engine code: bad data gives read_damaged, while unknown compression and
// exhausted memory give read_failed.
int read_pack_entry(Engine& e, const PackFile& file, FileRequest& request, std::string_view name) {
    if (request.pack < 0 || static_cast<std::size_t>(request.pack) >= e.storage.archives.size()) {
        return read_failed;
    }
    const std::string& pack_name = e.storage.archives[static_cast<std::size_t>(request.pack)].name;
    // The compression flag and the four fields after it, read where the lookup left the entry.
    std::array<std::uint8_t, pack::entry_header_size> head{};
    // A short read here means the directory points past what the file holds, so it is reported as
    // damage.
    if (!file.read_at(request.entry_position, head.data(), head.size())) {
        return report_damaged(pack_name, name);
    }
    pack::DirectoryEntry entry;
    entry.compression = head[0];
    entry.size = pack::read_u32(&head[1]);
    entry.stored_size = pack::read_u32(&head[5]);
    entry.data_position = pack::read_u32(&head[9]);
    entry.check = pack::read_u32(&head[13]);

    const pack::EntryRead read = pack::read_entry_data(file, entry, request.data);
    // Both traces follow the flags of EntryRead, so a successful repair traces the attempt first
    // and then the success.
    if (read.repair_tried) trace_repair(e, sjis(u8"[%s] ファイルに破損が見つかりました。修復を試みます。"), name);
    if (read.repaired) trace_repair(e, sjis(u8"[%s] ファイルの修復に成功しました。"), name);
    switch (read.result) {
    case pack::EntryReadResult::ok: return read_ok;
    case pack::EntryReadResult::damaged: return report_damaged(pack_name, name);
    case pack::EntryReadResult::too_large: report_error(900040, true, name); return read_damaged;
    case pack::EntryReadResult::inflate_failed: report_error(106010, true, name); return read_damaged;
    case pack::EntryReadResult::unknown_compression: report_error(901040, true, pack_name); return read_failed;
    case pack::EntryReadResult::out_of_memory: report_error(104030, true, name); return read_failed;
    }
    // Reached only if `result` holds a value outside the enumerators.
    return read_failed;
}

}  // namespace nv
