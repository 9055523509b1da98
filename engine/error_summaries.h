// One short English line for each error number, printed on the terminal beside the game's own
// (Japanese) text for players and authors who do not read Japanese.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace nv {

std::optional<std::string_view> english_error_summary(std::uint32_t number);

}  // namespace nv
