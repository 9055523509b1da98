// Half-width and full-width forms of Shift-JIS text.
#pragma once

#include <string>
#include <string_view>

namespace nv {

// ASCII and half-width katakana become their two-byte full-width forms.
std::string to_full_width(std::string_view sjis);

// Two-byte characters that have a single-byte form become it.
std::string to_half_width(std::string_view sjis);

}  // namespace nv
