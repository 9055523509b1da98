// The compiled file container over arbitrary bytes: the configuration, the variable count file
// and the script body regions, each read through the file access layer from a memory file; then
// the compiled files of a small program loaded with the input as their variable count file,
// whose count sizes the variable store.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/engine.h"
#include "engine/subsystems.h"
#include "script/compiled_file.h"
#include "tools/nvcom/compiler.h"

#include "fuzz/fuzz_engine.h"

namespace {

const std::vector<nv::nvcom::NamedFile>& base_files() {
    static const std::vector<nv::nvcom::NamedFile> files = [] {
        nv::nvcom::CompileInput input;
        input.scripts.push_back({"main.nvs", "global int x\n*SYSTEM_START\nx = 1\nend_engine\n"});
        input.read_file = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
        return nv::nvcom::compile(input);
    }();
    return files;
}

void load_with_variable_count(const std::vector<std::uint8_t>& bytes) {
    FuzzEngine fuzz;
    nv::Engine& engine = fuzz.engine;
    for (const nv::nvcom::NamedFile& f : base_files()) {
        if (f.name == nv::compiled_names::variable_count) continue;
        engine.storage.handed_files.push_back({f.name, f.data});
    }
    engine.storage.handed_files.push_back({std::string(nv::compiled_names::variable_count), bytes});
    nv::create_thread_tree(engine);
    nv::load_compiled_files(engine);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    {
        FuzzEngine fuzz;
        nv::Engine& engine = fuzz.engine;
        engine.process.project_folder = "/nonexistent-nerivo-fuzz/";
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
    }
    load_with_variable_count(bytes);
    return 0;
}
