// The integrity check of pack entries and their repair from the stored parity.
#include "engine/engine.h"
#include "engine/error_texts.h"
#include "host/host.h"
#include "storage/pack_archives.h"
#include "storage/pack_file.h"
#include "storage/pack_format.h"
#include "storage/pack_reader.h"

namespace nv {

namespace {

// Uses current_engine() rather than a passed engine, and formats the entry name into the message.
void trace_repair(std::string_view format, std::string_view name) {
    Engine& e = current_engine();
    const FormatArg args[] = {FormatArg(name)};
    e.host.trace(format_text(format, args, report_buffer_size));
}

}  // namespace

// Returns 0 when the buffer matches `check`, 1 when it was repaired in place, and -1 otherwise.
// The attempt is traced only after the repair record has been read correctly, and the success only
// after repair_blocks returns 1.
int check_and_repair(const PackFile& file, std::uint64_t record_position,
                     std::span<std::uint8_t> buffer, std::uint32_t check, std::string_view name) {
    if (pack::check_value(buffer) == check) return 0;
    std::uint8_t parity_length[4];
    if (!file.read_at(record_position, parity_length, 4) || pack::read_u32(parity_length) == 0) {
        return -1;
    }
    pack::RepairRecord record;
    if (!pack::read_repair_record(file, record_position, buffer.size(), record)) return -1;
    trace_repair(sjis(u8"[%s] ファイルに破損が見つかりました。修復を試みます。"), name);
    if (pack::repair_blocks(buffer, check, record) != 1) return -1;
    trace_repair(sjis(u8"[%s] ファイルの修復に成功しました。"), name);
    return 1;
}

}  // namespace nv
