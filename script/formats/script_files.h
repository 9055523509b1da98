// The compiled script files, field by field: error texts (nve), command definitions (nvc),
// variable count (nvt), script list (nvt_list), variable declarations (nvv), labels (nvl) and
// script bodies (nvtNNNNN). The compiler writes them with the write_* routines; the engine's
// loader and the inspector read them with the read_* routines. Readers check every size and
// return false on a malformed file: one that ends before its counts and sizes say, or goes on
// after them (the compiler writes every file whole, so a count or size that disagrees with the
// file means the file is damaged).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace nv {

// File-kind tags (the engine never examines them).
namespace file_tags {
constexpr std::uint32_t error_texts = 0x0045564E;    // "NVE"
constexpr std::uint32_t commands = 0x0043564E;       // "NVC"
constexpr std::uint32_t variable_count = 0x0054564E; // "NVT"
constexpr std::uint32_t script_list = 0x4C54564E;    // "NVTL"
constexpr std::uint32_t variables = 0x0056564E;      // "NVV"
constexpr std::uint32_t labels = 0x004C564E;         // "NVL"
constexpr std::uint32_t script_body = 0x0042564E;    // "NVB"
constexpr std::uint32_t configuration = 0x4643564E;  // "NVCF"
}  // namespace file_tags

struct FileHeader {
    std::uint32_t tag = 0;
    std::uint32_t version = 0;
};

// --- nve.vbn -------------------------------------------------------------------------------
struct ErrorText {
    std::uint32_t number = 0;
    std::string text;  // Shift-JIS
};
constexpr std::size_t error_text_entries_used = 256;
std::vector<std::uint8_t> write_error_text_file(const std::vector<ErrorText>& texts);
bool read_error_text_file(std::span<const std::uint8_t> file, std::vector<ErrorText>& texts);

// --- nvc.vbn -------------------------------------------------------------------------------
struct ArgumentDefinition {
    std::string name;
    std::uint8_t eval = 0;   // 0 integer, 1 string, 2 raw
    std::uint8_t check = 0;  // check kind
};
struct CommandDefinition {
    std::string name;
    std::vector<ArgumentDefinition> args;
};
constexpr std::size_t crt_error_text_count = 37;
constexpr std::size_t input_code_map_size = 256;
struct CommandDefinitionsFile {
    std::vector<CommandDefinition> commands;  // position = opcode
    std::array<std::string, crt_error_text_count> crt_error_texts;
    std::array<std::uint8_t, input_code_map_size> input_code_map{};
};
std::vector<std::uint8_t> write_command_definitions_file(const CommandDefinitionsFile& file);
bool read_command_definitions_file(std::span<const std::uint8_t> data, CommandDefinitionsFile& file);

// --- nvt.vbn -------------------------------------------------------------------------------
struct VariableCountFile {
    FileHeader header;
    std::uint32_t variable_count = 0;  // V: slots 0..V are created
    std::uint32_t second_count = 0;    // readable by scripts as a system variable
};
std::vector<std::uint8_t> write_variable_count_file(const VariableCountFile& file);
bool read_variable_count_file(std::span<const std::uint8_t> data, VariableCountFile& file);

// --- nvt_list.vbn --------------------------------------------------------------------------
struct ScriptListEntry {
    std::uint32_t number = 0;
    std::string name;  // the source file name, Shift-JIS, "\" separators
};
std::vector<std::uint8_t> write_script_list_file(const std::vector<ScriptListEntry>& scripts);
bool read_script_list_file(std::span<const std::uint8_t> data, std::vector<ScriptListEntry>& scripts);

// --- nvv.vbn -------------------------------------------------------------------------------
enum class VarType : std::uint8_t { integer = 1, real = 2, string = 3 };
constexpr int max_dimensions = 8;
struct Declaration {
    std::uint8_t scope = 1;           // 1 global, 2 script-local
    std::uint16_t script = 0;         // scope 2: the owning script
    std::uint16_t number = 0;
    VarType type = VarType::integer;
    std::vector<std::uint32_t> dims;  // at most 8
    std::int64_t int_value = 0;
    double real_value = 0;
    std::vector<std::uint8_t> string_expression;  // compiled string expression
};
constexpr std::uint8_t scope_global = 1, scope_local = 2;
std::vector<std::uint8_t> write_declaration_file(const std::vector<Declaration>& decls);
bool read_declaration_file(std::span<const std::uint8_t> data, std::vector<Declaration>& decls);

// --- nvl.vbn -------------------------------------------------------------------------------
struct LabelRecord {
    std::string name;  // at most 255 bytes
    std::uint32_t hash = 0;
    std::uint32_t command = 0;
    std::uint16_t script = 0;
    std::uint8_t block_depth = 0;
    std::uint8_t loop_depth = 0;
};
constexpr std::size_t label_bucket_count = 256;
struct LabelFile {
    std::vector<LabelRecord> labels;  // ascending hash
    std::array<std::uint32_t, label_bucket_count> buckets{};
};
std::uint32_t label_hash(std::string_view name);  // CRC-32
// Sorts the labels by hash (stable, so equal hashes keep their given order), fills the hashes
// and the bucket index: entry b is the first label whose hash has b as its top byte, or, when no
// label has that top byte, the first label of a later bucket (the label count at the end).
LabelFile make_label_file(std::vector<LabelRecord> labels);
std::vector<std::uint8_t> write_label_file(const LabelFile& file);
bool read_label_file(std::span<const std::uint8_t> data, LabelFile& file);
// The lookup the engine performs: label index or -1.
int find_label(const LabelFile& file, std::string_view name);

// --- nvtNNNNN.vbn --------------------------------------------------------------------------
constexpr std::size_t descriptor_size = 12;
struct ArgDescriptor {
    std::uint8_t id = 0;
    std::uint8_t unused = 0;
    std::uint8_t type_code = 1;  // 1..4; jump and call reuse it (see below)
    std::uint8_t op = 0;         // argument operator
    std::uint32_t length = 0;    // expression length (or a target / resolved label)
    std::uint32_t offset = 0;    // expression offset in the expression region
};
struct CommandRecord {
    std::uint8_t opcode = 0;
    std::uint8_t arg_count = 0;
};
struct ScriptBody {
    std::vector<CommandRecord> commands;
    std::vector<ArgDescriptor> descriptors;  // every command's descriptors, commands in order
    std::vector<std::uint8_t> expressions;
    std::vector<std::uint32_t> lines;        // source line per command
};
// Block_if carries three descriptors: the condition, then the next-branch target and the block
// end target in the length fields of the second and third (byte offsets 16 and 28 of the
// record). Block_else with a condition carries two (condition, next-branch target), a plain else
// none. Loop_begin carries two: the count, then the end target in the second's length field.
// Message_end carries one whose first two 32-bit words are the message position.
constexpr std::uint32_t resolved_label_marker = 0x10000000;  // jump: length = index + marker
std::vector<std::uint8_t> write_script_body_file(const ScriptBody& body);
// The argument region of a body before masking: the descriptors as 12-byte records.
std::vector<std::uint8_t> descriptor_region(const std::vector<ArgDescriptor>& descriptors);
bool read_script_body_file(std::span<const std::uint8_t> data, ScriptBody& body);

}  // namespace nv
