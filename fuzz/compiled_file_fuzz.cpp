// The compiled file container over arbitrary bytes: the configuration, the variable count file
// and the script body regions, each read through the file access layer from a memory file.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/engine.h"
#include "engine/subsystems.h"
#include "script/compiled_file.h"

#include "fuzz/fuzz_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzEngine fuzz;
    nv::Engine& engine = fuzz.engine;
    engine.process.project_folder = "/nonexistent-nerivo-fuzz/";
    const std::vector<std::uint8_t> bytes(data, data + size);
    for (const std::string_view name : {nv::compiled_names::configuration, nv::compiled_names::variable_count,
                                        std::string_view("nvbin\\nvt00000.vbn")}) {
        engine.storage.memory_files[0].push_back({std::string(name), nv::FileType::unknown, bytes});
    }

    nv::read_compiled_configuration(engine);

    std::vector<std::uint8_t> file;
    if (nv::read_compiled_file(nv::compiled_names::variable_count, true, file) == 0) {
        nv::VariableCount count;
        nv::parse_variable_count(file, count);
    }
    if (nv::read_compiled_file(nv::script_body_name(0), false, file) == 0) {
        nv::unmask_script_body(file, nv::script_key());
    }
    return 0;
}
