// Scanning comma-separated data files into fields.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

namespace nv {

// Calls `field` for every field of the lines that `line_filter` (0: every line) selects, in
// order, with its text. Quotes keep commas inside a field and stay part of its text.
// `skip_field_blanks` drops spaces and tabs at the start of every field (file_to_vars); without
// it they are skipped only at the start of a line (file_count).
void scan_data_fields(std::span<const std::uint8_t> data, std::int64_t line_filter, bool skip_field_blanks,
                      const std::function<void(std::string_view)>& field);

// The number of lines: 1 + the number of line breaks.
std::int64_t count_data_lines(std::span<const std::uint8_t> data);

}  // namespace nv
