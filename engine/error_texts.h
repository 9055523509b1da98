// The texts built into the engine: the fixed error texts and the other texts the engine shows
// itself. Sources are UTF-8; they are converted to Shift-JIS once, on first use.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nv {

// The fixed text of an error number (Shift-JIS), or nothing when the number has none.
std::optional<std::string_view> fixed_error_text(std::uint32_t number);

// "[内部エラー]..." for numbers without any text.
std::string_view fallback_error_text();

// The position header format: file name and line.
std::string_view position_header_format();

// A UTF-8 source text converted to Shift-JIS, cached for the life of the process. Use for
// constant texts only.
std::string_view sjis(std::u8string_view utf8);

}  // namespace nv
