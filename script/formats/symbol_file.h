// The symbol file beside the compiled files: the names of scripts, variables and labels, for the
// inspector and the state dump. A text file, one record a line, fields separated by tabs, names
// in UTF-8:
//   script <number> <file name>
//   var <number> <name> <int|real|str> <script number, -1 for globals>
//   label <name> <script number> <command index>
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nv {

constexpr std::string_view symbol_file_name = "nvbin\\nvsym.txt";

struct SymbolFile {
    std::map<int, std::string> scripts;
    struct Variable {
        std::string name;
        std::string type;
        int script = -1;
    };
    std::map<int, Variable> variables;
    struct Label {
        std::string name;
        int script = 0;
        std::uint32_t command = 0;
    };
    std::vector<Label> labels;
};

std::vector<std::uint8_t> write_symbol_file(const SymbolFile& symbols);
// Lines it does not understand are skipped.
SymbolFile read_symbol_file(std::span<const std::uint8_t> data);

}  // namespace nv
