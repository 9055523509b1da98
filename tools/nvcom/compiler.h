// Compiling a project's scripts into the compiled files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "script/formats/config_file.h"
#include "tools/nvcom/diagnostics.h"

namespace nv::nvcom {

// The most a source file (a script, an included file, project.cfg) may hold.
constexpr std::size_t max_source_bytes = 16 * 1024 * 1024;

// Thrown by CompileInput::read_file for a file that is there but cannot serve as a source (a
// device, a pipe, a larger file...); the compiler reports the reason where it is included.
struct UnreadableSource {
    std::string reason;
};

struct SourceFile {
    std::string name;  // relative to the project folder, "/" separators
    std::string text;  // the file's bytes: UTF-8, or Shift-JIS after an "encoding sjis" line
};

struct ProjectSettings {
    ConfigFile config;
    std::map<std::uint32_t, std::string> error_texts;  // project overrides, UTF-8
};

struct CompileInput {
    std::vector<SourceFile> scripts;  // script number = position
    // Reads an included file by its project-relative name; nothing when it does not exist. May
    // throw UnreadableSource.
    std::function<std::optional<std::string>(const std::string&)> read_file;
    ProjectSettings settings;
    bool require_system_start = true;
};

struct NamedFile {
    std::string name;  // "nvbin\nvc.vbn" (Shift-JIS)
    std::vector<std::uint8_t> data;
};

// Every compiled file, in a fixed order, plus the symbol file. Throws CompileFailure.
std::vector<NamedFile> compile(const CompileInput& input);

}  // namespace nv::nvcom
