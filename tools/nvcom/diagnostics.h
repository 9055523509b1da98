// Compile errors: where (file, line, column), what, and the source line with a caret.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace nv::nvcom {

struct SourcePos {
    const std::string* file = nullptr;  // path as shown to the user
    int line = 0;                       // 1-based
    int column = 0;                     // 1-based, in characters
    std::string_view line_text;         // the whole source line (UTF-8)
};

struct CompileError {
    std::string file;
    int line = 0;
    int column = 0;
    std::string message;   // UTF-8
    std::string line_text;

    // "file:line:column: error: message", the line, and a caret under the column.
    std::string format() const;
};

// Thrown inside the compiler to abandon the whole compile at the first error.
struct CompileFailure {
    CompileError error;
};

[[noreturn]] void fail(const SourcePos& pos, std::string message);

// The candidate nearest to `word` by edit distance, or "" when none is close enough to suggest.
std::string nearest_name(std::string_view word, const std::vector<std::string_view>& candidates);

// " (did you mean `x`?)" or "".
std::string suggestion(std::string_view word, const std::vector<std::string_view>& candidates);

}  // namespace nv::nvcom
