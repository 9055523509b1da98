// Conversion between the engine's Shift-JIS (code page 932) texts and UTF-8, for everything
// that leaves the engine: window titles, dialogs, the terminal, file names on disk.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace nv::host {

// Every byte 0x81..0xFF starts a two-byte character when texts are stepped through.
constexpr bool is_sjis_lead(std::uint8_t byte) { return byte >= 0x81; }

// Invalid or cut sequences become U+FFFD; the rest converts exactly.
std::string sjis_to_utf8(std::string_view sjis);

// Characters without a Shift-JIS form become "?"; `lossless` tells whether any did.
std::string utf8_to_sjis(std::string_view utf8, bool* lossless = nullptr);

}  // namespace nv::host
