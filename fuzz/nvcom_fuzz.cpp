// The compiler's front end over arbitrary sources: every input compiles or gives one compile
// error, never a crash. The input is split at NUL bytes into a script, an included file
// ("inc.nvi") and the project settings.
#include <cstddef>
#include <cstdint>
#include <string>

#include "script/formats/script_files.h"
#include "tools/nvcom/compiler.h"
#include "tools/nvcom/project.h"
#include "tools/nvdump/dump.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::string parts[3];
    std::size_t start = 0;
    for (int k = 0; k < 3 && start <= input.size(); ++k) {
        const std::size_t nul = input.find('\0', start);
        parts[k] = input.substr(start, nul == std::string::npos ? std::string::npos : nul - start);
        if (nul == std::string::npos) break;
        start = nul + 1;
    }
    nv::nvcom::CompileInput in;
    in.require_system_start = false;
    in.scripts = {{"main.nvs", parts[0]}};
    const std::string included = parts[1];
    in.read_file = [included](const std::string& name) -> std::optional<std::string> {
        if (name == "inc.nvi") return included;
        return std::nullopt;
    };
    try {
        in.settings = nv::nvcom::parse_settings(parts[2], "project.cfg");
        const auto files = nv::nvcom::compile(in);
        // What the compiler wrote reads back and lists.
        nv::nvdump::DumpContext ctx;
        for (const auto& f : files) {
            (void)nv::nvdump::dump_file(f.name.substr(6), f.data, ctx, 0);
        }
    } catch (const nv::nvcom::CompileFailure& f) {
        (void)f.error.format();
    }
    return 0;
}
