// The save file format: numbered blocks of zlib-compressed records, each record either a
// variable's value(s) or a layer's picture. The one reader and writer of these bytes, shared by
// the engine's save and load commands, nvdump and the fuzz target.
//
// A file (all integers little-endian):
//   0     "NVSD", version 192, number of blocks stored, number of table entries (1024)
//   16    block table: 1024 int32 file offsets, entry j - 1 for block j, 0 when absent
//   4112  blocks in the order they were written, each the block number (int32) and a record
// A record: kind (0 variable, 1 layer image), 1, 0, 0, compressed size c, payload size u, then
// c bytes of the payload compressed with zlib at level 1.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nv::save {

inline constexpr std::uint8_t file_magic[4] = {'N', 'V', 'S', 'D'};
inline constexpr std::uint32_t file_version = 192;
inline constexpr int block_limit = 1024;  // table entries; block numbers are 1..1024
inline constexpr std::uint32_t table_offset = 16;
inline constexpr std::uint32_t first_block_offset = 4112;
inline constexpr std::size_t record_header_size = 12;
inline constexpr std::size_t block_header_size = 16;  // the block number, then the record header

inline constexpr std::uint32_t layer_record_image_size = 1520;
inline constexpr std::size_t layer_width_offset = 104;   // in the record image
inline constexpr std::size_t layer_height_offset = 108;
inline constexpr std::uint32_t variable_data_limit = 40000000;
inline constexpr int variable_dimension_limit = 8;

enum class RecordKind : std::uint8_t { variable = 0, layer_image = 1 };

struct RecordHeader {
    std::uint8_t kind = 0;  // as stored; only 0 and 1 are written
    std::uint32_t compressed_size = 0;
    std::uint32_t payload_size = 0;
};

RecordHeader read_record_header(std::span<const std::uint8_t, record_header_size> bytes);

// A record ready to be written into a block: its header, then the compressed payload.
using Record = std::vector<std::uint8_t>;

// Compresses a payload given in pieces (so that a picture is not copied into one buffer first)
// into a record of `kind`. False when zlib fails (it can only run out of memory here).
bool make_record(RecordKind kind, std::span<const std::span<const std::uint8_t>> payload_pieces, Record& record);

enum class PayloadResult { ok, damaged, out_of_memory };

// Decompresses the payload of a record whose header is given. `damaged` when the data does not
// inflate to exactly the stated size, or states a size that much data can never inflate to.
PayloadResult inflate_payload(const RecordHeader& header, std::span<const std::uint8_t> compressed,
                              std::vector<std::uint8_t>& payload);

// --- The file header and block table --------------------------------------------------------

struct FileHeader {
    std::uint32_t block_count = 0;
    std::uint32_t table_entries = block_limit;
    std::array<std::uint32_t, block_limit> table{};  // offsets of blocks 1..1024, 0 when absent
};

enum class HeaderResult { ok, not_save_file, other_version };

// Reads the 4112 bytes at the start of a file (fewer: not a save file).
HeaderResult read_file_header(std::span<const std::uint8_t> bytes, FileHeader& header);
// The 4112 bytes of a header.
std::vector<std::uint8_t> file_header_bytes(const FileHeader& header);

// Reads `size` bytes at `offset` of a file into `out`; false when the file holds fewer.
using ReadAt = std::function<bool(std::uint64_t offset, std::size_t size, std::uint8_t* out)>;

// A block as it lies in a file.
struct BlockPlace {
    std::uint64_t offset = 0;  // of the block number
    std::uint32_t number = 0;
    RecordHeader header;
    std::uint64_t size() const { return block_header_size + header.compressed_size; }
};

// The blocks from offset 4112 to the end of the file, in file order. The walk stops at the
// first block that is cut short or carries a number outside 1..1024; `whole` says whether it
// reached the end of the file instead.
struct BlockWalk {
    std::vector<BlockPlace> blocks;
    bool whole = true;
};
BlockWalk walk_blocks(const ReadAt& read, std::uint64_t file_size);

// --- Writing a file -------------------------------------------------------------------------

// A staged record and the block number it goes to.
struct StagedBlock {
    int number = 0;
    std::span<const std::uint8_t> record;
};

// The bytes of a new file, in order: pieces of the old file copied as they are, and staged
// records written as blocks. The header piece comes first and holds the final table.
struct FilePiece {
    enum class Kind { header, old_bytes, staged } kind = Kind::header;
    std::uint64_t old_offset = 0;  // old_bytes: where they lie in the old file
    std::uint64_t size = 0;        // old_bytes: how many
    std::size_t staged = 0;        // staged: index into the staged blocks
};

struct FilePlan {
    FileHeader header;
    std::vector<FilePiece> pieces;
    std::uint64_t size = 0;  // of the new file
};

// What is known of the old file when there is one.
struct OldFile {
    FileHeader header;
    std::uint64_t size = 0;
    BlockWalk walk;  // needed only when a staged number is already in the table
};

// True when some staged block's number is already in the old file's table: then the old blocks
// are walked and rewritten in their order instead of the staged ones being appended.
bool needs_rewrite(const FileHeader& old_header, std::span<const StagedBlock> staged);

// Lays out the new file. Without an old file: the header, then the staged blocks in increasing
// order. With one and no staged number in its table: the old file whole, the staged blocks
// appended. Otherwise: the old header, the old blocks in file order with staged ones replaced,
// then the staged blocks not met. Staged blocks must be in increasing order of number.
FilePlan plan_file(const OldFile* old, std::span<const StagedBlock> staged);

// --- Variable payloads ----------------------------------------------------------------------

enum class ValueType : std::uint32_t { integer = 1, real = 2, text = 3 };

// Builds a variable payload: type and dimensions (none for a single element), the data size
// filled in by finish().
class VariablePayloadWriter {
public:
    VariablePayloadWriter(std::vector<std::uint8_t>& out, ValueType type, std::span<const std::int32_t> dimensions);
    void integer(std::int64_t v);
    void real(double v);
    void text(std::string_view v);
    // Many numbers at once, as int64 or double bit patterns.
    void integers(std::span<const std::int64_t> v);
    void reals(std::span<const double> v);
    void finish();

private:
    std::vector<std::uint8_t>& out_;
    std::size_t data_size_at_;
};

struct VariablePayload {
    std::uint32_t type = 0;  // as stored
    std::uint32_t dimension_count = 0;
    std::array<std::int32_t, variable_dimension_limit> dimensions{};
    std::uint32_t data_size = 0;
    std::span<const std::uint8_t> data;
};

// In the order the loader checks them: a stored type outside 1..3, a dimension count above 8,
// a data size above 40000000 bytes, then any field running past the payload.
enum class VariableResult { ok, bad_type, bad_dimension_count, data_too_large, damaged };
VariableResult read_variable_payload(std::span<const std::uint8_t> payload, VariablePayload& out);

// Element count a payload stands for: 1 for a single element, else the product of the sizes;
// -1 when a size is not positive or the product passes 4000000.
std::int64_t payload_element_count(const VariablePayload& v);

// The numbers of a payload, element by element; false when the data is not `count` numbers.
bool read_numbers(const VariablePayload& v, std::int64_t count, std::vector<std::uint64_t>& bits);
// The texts of a payload; false when the data is not exactly `count` length-prefixed texts.
bool read_texts(const VariablePayload& v, std::int64_t count, std::vector<std::string_view>& texts);

// --- Layer image payloads -------------------------------------------------------------------

// The fields of the layer record kept in the record image, at the offsets the layer record had
// in memory where the format comes from. Only width and height are read back.
struct LayerImageFields {
    std::int64_t x = 0;        // offset 88
    std::int64_t y = 0;        // 96
    std::int32_t width = 1;    // 104
    std::int32_t height = 1;   // 108
    std::int16_t opacity = 256;        // 112
    std::int16_t mask_progress = 256;  // 114
    std::int16_t mask_softness = 0;    // 116
    std::uint8_t alpha_flag = 0;       // 118
    std::uint8_t blend_mode = 0;       // 119
    std::uint8_t visible = 1;          // 120
};

// The record image and the size fields that precede the pixels; the pixels follow.
std::vector<std::uint8_t> layer_image_prefix(const LayerImageFields& fields);

struct LayerImagePayload {
    LayerImageFields fields;
    std::span<const std::uint8_t> pixels;  // width x 4 x height bytes, rows top-down, BGRA
};

// bad_record_size: the first field is not 1520. damaged: the sizes do not agree with each other
// or with the payload, or the picture is not at least 1 x 1.
enum class LayerImageResult { ok, bad_record_size, damaged };
LayerImageResult read_layer_image_payload(std::span<const std::uint8_t> payload, LayerImagePayload& out);

}  // namespace nv::save
