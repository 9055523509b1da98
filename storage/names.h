// Comparing and lowering data names. Names are Shift-JIS: a byte 0x81..0xFF starts a two-byte
// character whose second byte is never treated as a letter or a separator.
#pragma once

#include <string>
#include <string_view>

namespace nv {

// Equal when they differ only in the letter case of ASCII letters.
bool same_name_ignoring_case(std::string_view a, std::string_view b);

// ASCII letters lowered, two-byte characters kept.
std::string lowered_name(std::string_view name);
void lower_name(std::string& name);  // the same in place

// The form in which scripts' file names are looked up: ASCII letters lowered and "/" turned
// into "\", two-byte characters kept whole.
std::string folded_name(std::string_view name);

// True when byte `i` of `name` is the second byte of a two-byte character.
bool is_trail_byte(std::string_view name, std::size_t i);

}  // namespace nv
