// The integrity check of pack entries and their repair from the stored parity.
#include <new>

#include "engine/engine.h"
#include "engine/error_texts.h"
#include "host/host.h"
#include "storage/pack_archives.h"
#include "storage/pack_file.h"
#include "storage/pack_format.h"

namespace nv {

namespace {

void trace_repair(std::string_view format, std::string_view name) {
    Engine& e = current_engine();
    const FormatArg args[] = {FormatArg(name)};
    e.host.trace(format_text(format, args, report_buffer_size));
}

// Reads the record after the stored bytes; false when it is absent, malformed or cut off.
bool read_repair_record(const PackFile& file, std::uint64_t position, std::size_t length,
                        pack::RepairRecord& record) {
    std::uint8_t fixed[pack::repair_record_fixed_size];
    if (!file.read_at(position, fixed, sizeof fixed)) return false;
    record.parity_length = pack::read_u32(fixed);
    const std::uint32_t blocks = pack::read_u32(fixed + 4);
    if (record.parity_length != pack::block_size || blocks != pack::block_count(length)) return false;
    try {
        std::vector<std::uint8_t> bytes(2 * static_cast<std::size_t>(blocks) + pack::block_size);
        if (!file.read_at(position + sizeof fixed, bytes.data(), bytes.size())) return false;
        record.fingerprints.resize(blocks);
        for (std::uint32_t j = 0; j < blocks; ++j) {
            record.fingerprints[j] = static_cast<std::uint16_t>(bytes[2 * j] | (bytes[2 * j + 1] << 8));
        }
        record.parity.assign(bytes.end() - pack::block_size, bytes.end());
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

}  // namespace

int check_and_repair(const PackFile& file, std::uint64_t record_position,
                     std::span<std::uint8_t> buffer, std::uint32_t check, std::string_view name) {
    if (pack::check_value(buffer) == check) return 0;
    std::uint8_t parity_length[4];
    if (!file.read_at(record_position, parity_length, 4) || pack::read_u32(parity_length) == 0) {
        return -1;
    }
    pack::RepairRecord record;
    if (!read_repair_record(file, record_position, buffer.size(), record)) return -1;
    trace_repair(sjis(u8"[%s] ファイルに破損が見つかりました。修復を試みます。"), name);
    if (pack::repair_blocks(buffer, check, record) != 1) return -1;
    trace_repair(sjis(u8"[%s] ファイルの修復に成功しました。"), name);
    return 1;
}

}  // namespace nv
