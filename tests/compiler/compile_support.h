// Compiling small in-memory projects for the compiler tests.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "script/formats/script_files.h"
#include "tools/nvcom/compiler.h"

namespace nv::test {

// Compiles the sources (script number = position) and returns the files by name.
inline std::map<std::string, std::vector<std::uint8_t>> compile_sources(
    const std::vector<nvcom::SourceFile>& scripts, std::map<std::string, std::string> includes = {}) {
    nvcom::CompileInput in;
    in.scripts = scripts;
    in.require_system_start = false;
    in.read_file = [includes](const std::string& name) -> std::optional<std::string> {
        auto it = includes.find(name);
        if (it == includes.end()) return std::nullopt;
        return it->second;
    };
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (nvcom::NamedFile& f : nvcom::compile(in)) files[f.name] = std::move(f.data);
    return files;
}

inline ScriptBody compile_body(const std::string& source) {
    auto files = compile_sources({{"main.nvs", source}});
    ScriptBody body;
    read_script_body_file(files.at("nvbin\\nvt00000.vbn"), body);
    return body;
}

// The compile error of a source that must not compile.
inline nvcom::CompileError compile_error(const std::string& source) {
    try {
        compile_sources({{"main.nvs", source}});
    } catch (const nvcom::CompileFailure& f) {
        return f.error;
    }
    return {};
}

}  // namespace nv::test
