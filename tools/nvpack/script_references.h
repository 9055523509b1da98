// The images and sounds a project's scripts name with fixed texts, found by compiling the
// scripts in memory.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace nv::nvpack {

struct NamedAsset {
    enum class Kind { image, sound } kind = Kind::image;
    std::string name;    // as the script spells it (Shift-JIS)
    std::string script;  // the script's source file (UTF-8)
    int line = 0;
};

struct ScriptReferences {
    std::vector<NamedAsset> assets;
    // The project's search orders for names given without an ending (codes as in project.cfg).
    std::array<std::uint8_t, 8> image_search_order{};
    std::array<std::uint8_t, 4> sound_search_order{};
    std::string compile_error;  // the compiler's message when the scripts do not compile
};

ScriptReferences find_script_references(const std::string& project_dir);

}  // namespace nv::nvpack
