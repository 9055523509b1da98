// The operating-system version code that scripts and the start-up checks read.
#pragma once

#include <cstdint>
#include <optional>

namespace nv {

// Code for a Windows build number (low 16 bits); 255 for any other build or a failed query.
// Codes 1..19 name systems the engine refuses to start on.
std::uint8_t os_version_code(std::optional<std::uint32_t> build_number);

}  // namespace nv
