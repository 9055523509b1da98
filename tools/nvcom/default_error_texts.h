// The error texts the compiler writes into nve.vbn unless the project words its own: one for
// every error number the engine reports.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace nv::nvcom {

struct DefaultErrorText {
    std::uint32_t number;
    std::string_view text;  // UTF-8; the numbers with fixed engine texts use those instead
};

std::span<const DefaultErrorText> default_error_texts();

}  // namespace nv::nvcom
