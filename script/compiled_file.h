// What every compiled file has in common: its name, the common header, the script key and the
// masking of script bodies. Shared by the engine and the compiler.
#pragma once

#include <array>
#include <cstdint>
#include <span>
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
int read_compiled_file(std::string_view name, bool report_errors, std::vector<std::uint8_t>& data);

}  // namespace nv
