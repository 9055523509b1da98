/*
 * Turns a SymbolFile into tab-separated text and back. write_symbol_file writes every script, then
 * every variable (both in ascending map key order), then the labels in vector order.
 * read_symbol_file splits the data on '\n' and each line on tabs, and keeps a line only when its
 * first field and its field count match one of the three record kinds. Numbers are parsed with
 * atoi, so a field that is not a number reads as 0.
 */
#include "script/formats/symbol_file.h"

#include <cstdlib>

namespace nv {

std::vector<std::uint8_t> write_symbol_file(const SymbolFile& s) {
    std::string out;
    for (const auto& [number, name] : s.scripts) {
        out += "script\t" + std::to_string(number) + "\t" + name + "\n";
    }
    for (const auto& [number, v] : s.variables) {
        out += "var\t" + std::to_string(number) + "\t" + v.name + "\t" + v.type + "\t" +
               std::to_string(v.script) + "\n";
    }
    for (const SymbolFile::Label& l : s.labels) {
        out += "label\t" + l.name + "\t" + std::to_string(l.script) + "\t" +
               std::to_string(l.command) + "\n";
    }
    return std::vector<std::uint8_t>(out.begin(), out.end());
}

namespace {

std::vector<std::string_view> split_tabs(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        // When no tab is left, substr with npos takes the rest of the line, so even an empty line
        // yields one empty field, which keeps f[0] valid in read_symbol_file.
        fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
        if (tab == std::string_view::npos) return fields;
        start = tab + 1;
    }
}

int to_int(std::string_view s) { return std::atoi(std::string(s).c_str()); }

}  // namespace

SymbolFile read_symbol_file(std::span<const std::uint8_t> data) {
    SymbolFile s;
    const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const auto f = split_tabs(text.substr(start, end - start));
        // When the last line has no trailing newline, end is text.size(), so start becomes size +
        // 1 and the loop ends.
        start = end + 1;
        // The count must match exactly: a name holding a tab gives an extra field and the line is
        // dropped. A '\r' before the newline stays in the last field.
        if (f[0] == "script" && f.size() == 3) {
            s.scripts[to_int(f[1])] = std::string(f[2]);
        } else if (f[0] == "var" && f.size() == 5) {
            s.variables[to_int(f[1])] = {std::string(f[2]), std::string(f[3]), to_int(f[4])};
        } else if (f[0] == "label" && f.size() == 4) {
            s.labels.push_back({std::string(f[1]), to_int(f[2]),
                                static_cast<std::uint32_t>(to_int(f[3]))});
        }
    }
    return s;
}

}  // namespace nv
