// Readable listings of compiled files.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "script/formats/script_files.h"
#include "script/formats/symbol_file.h"

namespace nv::nvdump {

// What the listing of a script body can use from the files beside it.
struct DumpContext {
    SymbolFile symbols;
    LabelFile labels;
    bool have_labels = false;
    std::vector<std::string> source_lines;  // the script's source (UTF-8), when found
};

// An expression in infix form; malformed token streams are shown as far as they decode.
std::string decode_expression(std::span<const std::uint8_t> tokens, const SymbolFile& symbols);

// One listing per file kind; the kind is chosen by the file name (e.g. "nvt00003.vbn").
std::string dump_file(const std::string& file_name, std::span<const std::uint8_t> data,
                      const DumpContext& context, int script_number);

}  // namespace nv::nvdump
