// Finding a name in the global entry table and reading the entry it names.
#include <zlib.h>

#include <algorithm>
#include <array>
#include <new>

#include "engine/engine.h"
#include "storage/data_file.h"
#include "storage/names.h"
#include "storage/pack_archives.h"
#include "storage/pack_file.h"
#include "storage/pack_format.h"

namespace nv {

namespace {

// A valid deflate stream expands at most 1032 times; a larger size means a damaged entry.
constexpr std::uint64_t max_inflate_ratio = 1032;

int report_damaged(const std::string& pack_name, std::string_view name) {
    report_error(104100, true, pack_name, name);
    return read_damaged;
}

bool allocate(std::vector<std::uint8_t>& buffer, std::size_t size, std::string_view name) {
    try {
        buffer.resize(size);
        return true;
    } catch (const std::bad_alloc&) {
        report_error(104030, true, name);
        return false;
    }
}

int inflate_into(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> stored,
                 uLongf& produced) {
    produced = static_cast<uLongf>(out.size());
    return uncompress(out.data(), &produced, stored.data(), static_cast<uLong>(stored.size()));
}

}  // namespace

int find_pack_entry(FileRequest& request, std::string_view name) {
    const Engine& e = current_engine();
    const PackEntryTable& table = e.storage.entries;
    const std::uint32_t hash = pack::name_hash(name);
    const auto range = std::equal_range(table.hashes.begin(), table.hashes.end(), hash);
    for (auto it = range.first; it != range.second; ++it) {
        const auto i = static_cast<std::size_t>(it - table.hashes.begin());
        PackFile file;
        if (!file.open(e, table.archives[i])) return -2;
        // Coded length, name and type byte.
        std::array<std::uint8_t, 2 + pack::max_name_length> stored{};
        if (!file.read_at(table.positions[i], stored.data(), 1)) continue;
        const std::size_t length = pack::decode_name_length(stored[0]);
        if (!file.read_at(table.positions[i] + 1, stored.data() + 1, length + 1)) continue;
        const std::string plain = pack::decode_entry_name(stored[0], std::span(stored.data() + 1, length));
        if (!same_name_ignoring_case(plain, name)) continue;

        const std::uint8_t type = stored[1 + length];
        request.file_type = type <= static_cast<std::uint8_t>(FileType::psd) ? static_cast<FileType>(type)
                                                                             : FileType::unknown;
        request.entry_position = table.positions[i] + static_cast<std::uint32_t>(length) + 2;
        request.entry = static_cast<int>(i);
        request.pack = table.archives[i];
        request.source = FileSource::pack;
        return static_cast<int>(FileSource::pack);
    }
    return 0;
}

int read_pack_entry(Engine& e, FileRequest& request, std::string_view name) {
    if (request.pack < 0 || static_cast<std::size_t>(request.pack) >= e.storage.archives.size()) {
        return read_failed;
    }
    const std::string& pack_name = e.storage.archives[static_cast<std::size_t>(request.pack)].name;
    PackFile file;
    if (!file.open(e, request.pack)) {
        report_error(901040, true, pack_name);
        return read_failed;
    }
    std::array<std::uint8_t, pack::entry_header_size> head{};
    if (!file.read_at(request.entry_position, head.data(), head.size())) {
        return report_damaged(pack_name, name);
    }
    const std::uint8_t compression = head[0];
    const std::uint32_t size = pack::read_u32(&head[1]);
    const std::uint32_t stored_size = pack::read_u32(&head[5]);
    const std::uint32_t data_position = pack::read_u32(&head[9]);
    const std::uint32_t check = pack::read_u32(&head[13]);
    const std::uint64_t room = data_position <= file.length() ? file.length() - data_position : 0;

    if (compression == pack::compression_stored) {
        if (data_position > file.length() || size > room) return report_damaged(pack_name, name);
        if (!allocate(request.data, size, name)) return read_failed;
        if (!file.read_at(data_position, request.data.data(), size)) {
            return report_damaged(pack_name, name);
        }
        if (check_and_repair(file, std::uint64_t{data_position} + size, request.data, check, name) < 0) {
            request.data.clear();
            return report_damaged(pack_name, name);
        }
        return read_ok;
    }
    if (compression != pack::compression_deflated) {
        report_error(901040, true, pack_name);
        return read_failed;
    }

    if (data_position > file.length() || stored_size > room ||
        size > std::uint64_t{stored_size} * max_inflate_ratio + 64) {
        return report_damaged(pack_name, name);
    }
    // The stored bytes are inflated straight from a mapping of the archive; they are copied
    // only when they cannot be mapped or need repair.
    std::vector<std::uint8_t> stored;
    std::span<const std::uint8_t> source = file.map(data_position, stored_size);
    if (source.size() != stored_size) {
        if (!allocate(stored, stored_size, name)) return read_failed;
        if (!file.read_at(data_position, stored.data(), stored.size())) return report_damaged(pack_name, name);
        source = stored;
    }
    if (!allocate(request.data, size, name)) return read_failed;
    uLongf produced = 0;
    int z = inflate_into(request.data, source, produced);
    if (z == Z_DATA_ERROR || z == Z_BUF_ERROR) {
        // A damaged stream can fail either way; the check decides whether it was damage.
        if (stored.empty() && stored_size > 0) {
            if (!allocate(stored, stored_size, name)) {
                request.data.clear();
                return read_failed;
            }
            std::copy(source.begin(), source.end(), stored.begin());
        }
        const int checked = check_and_repair(file, std::uint64_t{data_position} + stored_size,
                                             stored, check, name);
        if (checked < 0) {
            request.data.clear();
            return report_damaged(pack_name, name);
        }
        if (checked == 1 || z == Z_DATA_ERROR) z = inflate_into(request.data, stored, produced);
    }
    if (z == Z_OK && produced == size) return read_ok;
    request.data.clear();
    if (z == Z_OK || z == Z_DATA_ERROR) return report_damaged(pack_name, name);
    report_error(z == Z_BUF_ERROR ? 900040 : 106010, true, name);
    return read_damaged;
}

}  // namespace nv
