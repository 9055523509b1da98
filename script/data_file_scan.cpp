/*
 * Splits comma-separated bytes into fields line by line and hands each field's text to a callback;
 * it counts lines the same way, treating CR, LF and CRLF each as one break.
 */
#include "script/data_file_scan.h"

namespace nv {

void scan_data_fields(std::span<const std::uint8_t> data, std::int64_t line_filter, bool skip_field_blanks,
                      const std::function<void(std::string_view)>& field) {
    std::int64_t line = 1;
    bool double_quote = false;
    bool single_quote = false;
    bool line_started = false;
    bool at_field_start = true;
    std::size_t field_start = 0;
    const auto text = [&](std::size_t end) {
        return std::string_view(reinterpret_cast<const char*>(data.data()) + field_start, end - field_start);
    };
    const auto complete = [&](std::size_t end) {
        if (line_filter <= 0 || line == line_filter) field(text(end));
    };
    std::size_t i = 0;
    while (i < data.size()) {
        const std::uint8_t c = data[i];
        // A break ends the pending field only if the line had content. An empty or all-blank line
        // yields no field, while "a," yields "a" and then an empty field.
        if (c == '\r' || c == '\n') {
            if (line_started) complete(i);
            i += (c == '\r' && i + 1 < data.size() && data[i + 1] == '\n') ? 2 : 1;
            ++line;
            // Only the double-quote state is cleared at a break; the single-quote state carries
            // into the next line.
            double_quote = false;
            line_started = false;
            at_field_start = true;
            field_start = i;
            continue;
        }
        // With skip_field_blanks, "a, b" gives "a" and "b". Without it, the result is "a" and "
        // b", because blanks after a comma are kept.
        if (at_field_start && (c == ' ' || c == '\t') && (skip_field_blanks || !line_started)) {
            field_start = ++i;
            continue;
        }
        at_field_start = false;
        if (c == ',' && !double_quote && !single_quote) {
            complete(i);
            line_started = true;
            field_start = ++i;
            at_field_start = true;
            continue;
        }
        if (c == '"') double_quote = !double_quote;
        if (c == '\'') single_quote = !single_quote;
        line_started = true;
        // A byte of 0x81 or more takes the following byte with it, so a second byte equal to a
        // comma or a quote is not read as one.
        i += c >= 0x81 && i + 1 < data.size() ? 2 : 1;
    }
    if (line_started) complete(data.size());
}

std::int64_t count_data_lines(std::span<const std::uint8_t> data) {
    // Empty data counts as one line; "a\r\nb" and "a\n" both count as two.
    std::int64_t lines = 1;
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (data[i] == '\r') {
            ++lines;
            if (i + 1 < data.size() && data[i + 1] == '\n') ++i;
        } else if (data[i] == '\n') {
            ++lines;
        }
    }
    return lines;
}

}  // namespace nv
