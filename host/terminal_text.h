// Text for the terminal that came from data: names inside archives and the messages quoting them
// can hold control characters, which would move the cursor, change colours or hide text.
#pragma once

#include <string>
#include <string_view>

namespace nv::host {

// `utf8` with its control characters escaped: C0 and DEL as \xNN, C1 as \uNNNN. Line ends stay
// when `keep_line_ends` is set (messages of several lines).
std::string escape_control_characters(std::string_view utf8, bool keep_line_ends);

}  // namespace nv::host
