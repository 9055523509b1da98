#include "script/compiled_file.h"

#include <zlib.h>

#include <cstdio>
#include <string>

#include "storage/data_file.h"

namespace nv {

namespace {
// The text the script key is made from; the compiler uses the same one through this file.
constexpr char script_key_text[] = "nrvkey";
static_assert(sizeof script_key_text == 7, "the key text has six characters");
}  // namespace

std::string script_body_name(int script_number) {
    char buf[32];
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
    if (result == read_ok) data = std::move(request.data);
    return result;
}

}  // namespace nv
