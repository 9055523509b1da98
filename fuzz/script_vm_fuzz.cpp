// Arbitrary script bodies through the loader (label resolution evaluates their expressions) and
// arbitrary expression bytes through the evaluator in every mode.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/subsystems.h"
#include "script/compiled_file.h"
#include "script/vm_state.h"
#include "tools/nvcom/compiler.h"

#include "fuzz/fuzz_engine.h"

namespace {

// The compiled files of a small project, made once: the fuzz input replaces its script body.
const std::vector<nv::nvcom::NamedFile>& base_files() {
    static const std::vector<nv::nvcom::NamedFile> files = [] {
        nv::nvcom::CompileInput input;
        input.scripts.push_back({"main.nvs",
                                 "global int x, a[4][3]\nglobal real r\nglobal str s[2] = \"t\"\n"
                                 "*SYSTEM_START\n*other\nx = a[1][2] + 1\nend_engine\n"});
        input.read_file = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
        return nv::nvcom::compile(input);
    }();
    return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzEngine fuzz;
    nv::Engine& engine = fuzz.engine;
    const std::string body_name = nv::script_body_name(0);
    for (const nv::nvcom::NamedFile& f : base_files()) {
        if (f.name == body_name) continue;
        engine.storage.handed_files.push_back({f.name, f.data});
    }
    // The input as a body with a valid header, so the regions themselves are exercised.
    std::vector<std::uint8_t> body(8, 0);
    body[4] = 0xD2;
    body[5] = 0x01;  // version 466
    body.insert(body.end(), data, data + size);
    engine.storage.handed_files.push_back({body_name, body});

    nv::create_thread_tree(engine);
    nv::load_compiled_files(engine);

    // The same bytes as one expression, in each evaluation mode.
    engine.quit_request = false;
    const std::span<const std::uint8_t> expression(data, size);
    std::int64_t i = 0;
    double d = 0;
    std::string text;
    std::size_t length = 0;
    for (int type = 1; type <= 4; ++type) {
        nv::evaluate_integer(engine, type, expression, i);
        nv::evaluate_float(engine, type, expression, d);
        nv::evaluate_string(engine, type, expression, text, length);
    }
    return 0;
}
