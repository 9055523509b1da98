// Save files made and read back by the tests: a game folder for the engine to save into, records
// built with the format's own writer, and the file's fields read from its bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/default_error_texts.h"
#include "engine/engine.h"
#include "save/save_format.h"
#include "support/test_engine.h"

namespace nv::test {

inline std::vector<std::uint8_t> file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::uint32_t u32_at(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// Table entry of block j.
inline std::uint32_t table_entry(const std::vector<std::uint8_t>& file, int block) {
    return u32_at(file, save::table_offset + 4 * static_cast<std::size_t>(block - 1));
}

// A record holding a single integer element.
inline save::Record integer_record(std::int64_t value) {
    std::vector<std::uint8_t> payload;
    save::VariablePayloadWriter w(payload, save::ValueType::integer, {});
    w.integer(value);
    w.finish();
    save::Record record;
    const std::span<const std::uint8_t> pieces[] = {payload};
    EXPECT_TRUE(save::make_record(save::RecordKind::variable, pieces, record));
    return record;
}

// A record of a raw payload, for payloads no engine would write.
inline save::Record raw_record(save::RecordKind kind, const std::vector<std::uint8_t>& payload) {
    save::Record record;
    const std::span<const std::uint8_t> pieces[] = {payload};
    EXPECT_TRUE(save::make_record(kind, pieces, record));
    return record;
}

// A save file holding `blocks` (number, record) in the given order.
inline std::vector<std::uint8_t> save_file(const std::vector<std::pair<int, save::Record>>& blocks) {
    save::FileHeader header;
    std::vector<std::uint8_t> body;
    for (const auto& [number, record] : blocks) {
        header.table[static_cast<std::size_t>(number - 1)] = static_cast<std::uint32_t>(save::first_block_offset + body.size());
        for (int i = 0; i < 4; ++i) body.push_back(static_cast<std::uint8_t>(number >> (8 * i)));
        body.insert(body.end(), record.begin(), record.end());
    }
    header.block_count = static_cast<std::uint32_t>(blocks.size());
    std::vector<std::uint8_t> file = save::file_header_bytes(header);
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// The single integer of block j of a save file in memory; INT64_MIN when it cannot be read.
inline std::int64_t saved_integer(const std::vector<std::uint8_t>& file, int block) {
    const std::uint32_t at = file.size() >= save::first_block_offset ? table_entry(file, block) : 0;
    if (at == 0 || at + save::block_header_size > file.size()) return INT64_MIN;
    const auto header = save::read_record_header(
        std::span<const std::uint8_t, save::record_header_size>(file.data() + at + 4, save::record_header_size));
    if (at + save::block_header_size + header.compressed_size > file.size()) return INT64_MIN;
    std::vector<std::uint8_t> payload;
    if (save::inflate_payload(header, {file.data() + at + save::block_header_size, header.compressed_size}, payload) !=
        save::PayloadResult::ok)
        return INT64_MIN;
    save::VariablePayload v;
    std::vector<std::uint64_t> bits;
    if (save::read_variable_payload(payload, v) != save::VariableResult::ok || v.type != 1 || !save::read_numbers(v, 1, bits))
        return INT64_MIN;
    return static_cast<std::int64_t>(bits[0]);
}

// An engine whose game folder is a fresh temporary folder.
class SaveGame {
public:
    SaveGame() : root_(make_temp_folder("save")) {
        engine().process.program_folder = root_;
        engine().process.project_folder = root_;
        engine().process.project_key = ":games:demo:nerivo";
        engine().errors.table = default_error_table();
    }
    ~SaveGame() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    Engine& engine() { return test_.engine(); }
    const std::string& root() const { return root_; }

private:
    TestEngine test_;
    std::string root_;
};

}  // namespace nv::test
