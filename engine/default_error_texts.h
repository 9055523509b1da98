// The default error texts: one for every error number the engine reports. The compiler writes
// them into the error text file unless the project words its own, and the tools, which have no
// project, report with them.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "engine/error_report.h"

namespace nv {

struct DefaultErrorText {
    std::uint32_t number;
    std::string_view text;  // UTF-8; empty for the numbers whose fixed engine text is used
};

std::span<const DefaultErrorText> default_error_texts();

// The error text table of a project that words none of its own, in Shift-JIS: the default
// texts, with the fixed engine text for the numbers that have one.
std::vector<ErrorTextEntry> default_error_table();

}  // namespace nv
