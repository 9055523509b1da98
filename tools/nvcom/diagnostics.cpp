/*
 * Reports compile errors and words them for the user. fail copies a SourcePos into a CompileError
 * and throws it as a CompileFailure, which ends the compile at the first error. format prints a
 * "file:line:column: error:" header, a window of the source line around the column, and a caret
 * under the column. nearest_name and suggestion pick the closest known name by edit distance to
 * add a "did you mean" hint.
 */
#include "tools/nvcom/diagnostics.h"

#include <algorithm>
#include <cstring>

namespace nv::nvcom {

namespace {

// Characters of the line shown on each side of the column: a long line is shown in part, so that
// an error on a line of megabytes stays a message of a few lines.
constexpr int shown_around_column = 100;

// UTF-8 continuation bytes have the form 10xxxxxx, and every other byte starts a character.
// Counting starting bytes therefore counts characters, which matches the character-based column.
bool starts_character(unsigned char c) { return (c & 0xC0) != 0x80; }

}  // namespace

std::string CompileError::format() const {
    std::string out = file + ":" + std::to_string(line) + ":" + std::to_string(column) +
                      ": error: " + message + "\n";
    if (line_text.empty()) return out;
    // The bytes of the characters column - shown_around_column .. column + shown_around_column.
    std::size_t first = 0, last = line_text.size();
    int col = 0;
    for (std::size_t i = 0; i < line_text.size(); ++i) {
        if (!starts_character(static_cast<unsigned char>(line_text[i]))) continue;
        ++col;
        // When the column is 100 or less, column - 100 is never reached and first stays 0. At
        // column 250 the window runs from character 150 up to, but not including, character 351.
        if (col == column - shown_around_column) first = i;
        if (col == column + shown_around_column + 1) {
            last = i;
            break;
        }
    }
    const char* const cut = "...";
    out += "  ";
    // "..." marks each end where the line was cut.
    if (first > 0) out += cut;
    out.append(line_text, first, last - first);
    if (last < line_text.size()) out += cut;
    out += "\n  ";
    // Spaces under the leading "..." keep the caret lined up with the text.
    if (first > 0) out += std::string(std::strlen(cut), ' ');
    // The caret sits under the column: tabs are kept so it lines up in any tab width.
    col = std::max(1, column - shown_around_column);
    // Counting restarts at the window's first character, and each character before the column adds
    // one space or tab. A multi-byte character therefore takes one position.
    for (std::size_t i = first; i < last && col < column; ++i) {
        const auto c = static_cast<unsigned char>(line_text[i]);
        if (!starts_character(c)) continue;
        out += c == '\t' ? '\t' : ' ';
        ++col;
    }
    out += "^\n";
    return out;
}

void fail(const SourcePos& pos, std::string message) {
    CompileFailure f;
    // A position without a file gives an empty file name.
    f.error.file = pos.file != nullptr ? *pos.file : std::string();
    f.error.line = pos.line;
    f.error.column = pos.column;
    f.error.message = std::move(message);
    f.error.line_text = std::string(pos.line_text);
    // Trailing CR and LF are removed so that the printed line does not end early or push the caret
    // line down.
    while (!f.error.line_text.empty() &&
           (f.error.line_text.back() == '\r' || f.error.line_text.back() == '\n')) {
        f.error.line_text.pop_back();
    }
    throw f;
}

namespace {

// Levenshtein distance kept in one row. `diagonal` holds the previous row's value at j-1 before it
// is overwritten. For example "cat" and "cut" give 1.
std::size_t edit_distance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t up = row[j];
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + cost});
            diagonal = up;
        }
    }
    return row[b.size()];
}

}  // namespace

std::string nearest_name(std::string_view word, const std::vector<std::string_view>& candidates) {
    std::string_view best;
    // best_distance starts as an exclusive limit, max(2, size/3) + 1. A 9-character word accepts
    // distances up to 3, and a 4-character word accepts up to 2.
    std::size_t best_distance = std::max<std::size_t>(2, word.size() / 3) + 1;
    for (std::string_view c : candidates) {
        if (c.empty()) continue;
        const std::size_t d = edit_distance(word, c);
        // `!best.empty()` keeps a candidate exactly at the limit from being taken. Among equally
        // close names the smallest one wins, so the result does not depend on candidate order.
        if (d < best_distance || (d == best_distance && !best.empty() && c < best)) {
            if (d < best_distance) best_distance = d;
            best = c;
        }
    }
    return std::string(best);
}

std::string suggestion(std::string_view word, const std::vector<std::string_view>& candidates) {
    const std::string n = nearest_name(word, candidates);
    return n.empty() ? std::string() : " (did you mean `" + n + "`?)";
}

}  // namespace nv::nvcom
