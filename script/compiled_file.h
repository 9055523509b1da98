// What every compiled file has in common: its name, the common header, the script key and the
// masking of script bodies. Shared by the engine and the compiler.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nv {

constexpr std::uint32_t compiled_format_version = 466;
constexpr std::size_t compiled_header_size = 8;  // file-kind tag, format version

namespace compiled_names {
constexpr std::string_view configuration = "nvbin\\nvcfg.vbn";
constexpr std::string_view error_texts = "nvbin\\nve.vbn";
constexpr std::string_view commands = "nvbin\\nvc.vbn";
constexpr std::string_view variable_count = "nvbin\\nvt.vbn";
constexpr std::string_view script_list = "nvbin\\nvt_list.vbn";
constexpr std::string_view variables = "nvbin\\nvv.vbn";
constexpr std::string_view labels = "nvbin\\nvl.vbn";
}  // namespace compiled_names

// "nvbin\nvt%05d.vbn" for a script number.
std::string script_body_name(int script_number);

using ScriptKey = std::array<std::uint8_t, 4>;

// The key script bodies are masked with: the CRC-32 of a fixed text, most significant byte first.
ScriptKey script_key();

// XORs byte i of a region with key byte (i mod 4). Masking and unmasking are the same operation;
// each region starts again at key byte 0.
void mask_region(std::span<std::uint8_t> region, const ScriptKey& key);

// Reads a compiled file whole through the file access layer. Returns 0 or the read's failure.
// The label file and the script bodies are read without reports (the caller handles their
// absence); every other file with them.
int read_compiled_file(std::string_view name, bool report_errors, std::vector<std::uint8_t>& data);

// A compiled file that was read but whose bytes do not hold what its header and counts say (cut,
// sizes or counts that disagree with the file) is reported as a file that could not be read,
// with its name. Its text is built into the engine, so the report reads the same before the
// error texts are loaded, and for the error text file itself.
constexpr std::uint32_t damaged_compiled_file_error = 104010;
void report_damaged_compiled_file(std::string_view name);

// Whether a loaded file's buffer stays for the whole run: the command definitions, the error
// texts, the variable declarations and the script bodies do, because the tables built from them
// point into them; the variable count, the script list, the labels and the configuration are
// released once parsed.
bool compiled_buffer_stays(std::string_view name);

// The variable count file: the only compiled file whose version is tested.
struct VariableCount {
    std::uint32_t count = 0;         // V: variables 0..V are created
    std::uint32_t second_count = 0;  // kept for scripts
};
constexpr std::size_t variable_count_file_size = 16;

// Variable numbers are 16 bits wide wherever a compiled file names one (declarations, the
// variable operands of expressions), so the highest slot any file can reach is 0xFFFF.
constexpr std::uint32_t max_variable_count = 0xFFFF;

// Parses the variable count file; a version other than this engine's, or a file of another size
// than its four fields, reports 105000 with the file's name (fatal) and gives -1: either way the
// files do not come from one compilation by this engine's compiler. A count past the highest
// variable number is a damaged file (reported as such): its slots could never be reached, and
// creating them would claim gigabytes for a 16-byte file.
int parse_variable_count(std::span<const std::uint8_t> file, VariableCount& out);

// Script bodies: after the common header, the command count, the sizes of the four masked
// regions (commands, arguments, expressions, lines) and 4 bytes not read; the regions follow
// from offset 32.
constexpr std::size_t script_body_header_size = 32;
constexpr int script_body_regions = 4;

// Unmasks the four regions of a script body in place, each starting again at key byte 0.
// -1 when the region sizes run past the end of the file (nothing is changed then).
int unmask_script_body(std::span<std::uint8_t> file, const ScriptKey& key);

}  // namespace nv
