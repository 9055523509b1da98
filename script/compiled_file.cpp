/*
 * Builds and checks the compiled files shared by the engine and the compiler. It forms script body
 * names, derives a four-byte script key from a CRC-32, and XORs byte regions with that key. It
 * reads whole files and reports damaged ones. The second group decodes little-endian header
 * fields. The variable count file is checked for size, version and count. A script body's four
 * region sizes are summed before any region is unmasked, so a short or inconsistent file is
 * refused before any byte is changed.
 */
#include "script/compiled_file.h"

#include <zlib.h>

#include <cstdio>
#include <string>

#include "engine/engine.h"
#include "storage/data_file.h"

namespace nv {

namespace {
// The text the script key is made from; the compiler uses the same one through this file.
constexpr char script_key_text[] = "nrvkey";
// The CRC below hashes exactly six bytes and leaves out the terminating NUL; this assert keeps the
// text and that length in step.
static_assert(sizeof script_key_text == 7, "the key text has six characters");
}  // namespace

std::string script_body_name(int script_number) {
    char buf[32];
    // %05d pads to five digits: script 12 gives nvbin\nvt00012.vbn, the form compiled_buffer_stays
    // recognises.
    std::snprintf(buf, sizeof buf, "nvbin\\nvt%05d.vbn", script_number);
    return buf;
}

ScriptKey script_key() {
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(script_key_text), 6);
    return {static_cast<std::uint8_t>(crc >> 24), static_cast<std::uint8_t>(crc >> 16),
            static_cast<std::uint8_t>(crc >> 8), static_cast<std::uint8_t>(crc)};
}

void mask_region(std::span<std::uint8_t> region, const ScriptKey& key) {
    for (std::size_t i = 0; i < region.size(); ++i) region[i] ^= key[i & 3];
}

int read_compiled_file(std::string_view name, bool report_errors, std::vector<std::uint8_t>& data) {
    FileRequest request;
    const int result = read_data_file(request, name, report_errors, true);
    // On any failure, data is left as it was.
    if (result == read_ok) data = std::move(request.data);
    return result;
}

void report_damaged_compiled_file(std::string_view name) {
    report_error(damaged_compiled_file_error, true, name);
}

}  // namespace nv

namespace nv {

namespace {

std::uint32_t read_u32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

bool compiled_buffer_stays(std::string_view name) {
    if (name == compiled_names::commands || name == compiled_names::error_texts ||
        name == compiled_names::variables) {
        return true;
    }
    // "nvbin\nvt%05d.vbn"
    constexpr std::string_view prefix = "nvbin\\nvt";
    constexpr std::string_view suffix = ".vbn";
    // The name must be exactly 18 characters: the prefix, five digits and the suffix. The variable
    // count file, nvbin\nvt.vbn, has 13 characters and so gives false.
    if (name.size() != prefix.size() + 5 + suffix.size() || !name.starts_with(prefix) ||
        !name.ends_with(suffix)) {
        return false;
    }
    for (std::size_t i = prefix.size(); i < prefix.size() + 5; ++i) {
        if (name[i] < '0' || name[i] > '9') return false;
    }
    return true;
}

int parse_variable_count(std::span<const std::uint8_t> file, VariableCount& out) {
    // Offset 4 holds the format version, 8 the count and 12 the second count; the tag at 0 is not
    // checked here.
    if (file.size() != variable_count_file_size || read_u32(file.data() + 4) != compiled_format_version) {
        report_error(105000, true, compiled_names::variable_count);
        return -1;
    }
    out.count = read_u32(file.data() + 8);
    out.second_count = read_u32(file.data() + 12);
    if (out.count > max_variable_count) {
        report_damaged_compiled_file(compiled_names::variable_count);
        return -1;
    }
    return 0;
}

int unmask_script_body(std::span<std::uint8_t> file, const ScriptKey& key) {
    if (file.size() < script_body_header_size) return -1;
    // Sizes are summed in 64 bits, so four 32-bit sizes cannot wrap the total and slip past the
    // end check.
    std::uint64_t sizes[script_body_regions];
    std::uint64_t end = script_body_header_size;
    for (int r = 0; r < script_body_regions; ++r) {
        // Region sizes sit at offsets 12, 16, 20 and 24, after the 8-byte common header and the
        // command count at 8.
        sizes[r] = read_u32(file.data() + 12 + 4 * r);
        end += sizes[r];
    }
    if (end > file.size()) return -1;
    std::size_t at = script_body_header_size;
    for (const std::uint64_t size : sizes) {
        mask_region(file.subspan(at, static_cast<std::size_t>(size)), key);
        at += static_cast<std::size_t>(size);
    }
    return 0;
}

}  // namespace nv
