// Arbitrary bytes as a save file, read the way save_load reads it: the header and table, each
// block's record inflated, then put into variables of every type (whole and one element) and
// into a layer. Refuse or load, never crash, over-read or allocate from an unchecked size. The
// same bytes go through nvdump's listing.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "engine/engine.h"
#include "engine/subsystems.h"
#include "save/save_loading.h"
#include "script/vm_state.h"
#include "tools/nvdump/save_dump.h"

#include "fuzz/fuzz_engine.h"

namespace {

// Variables 1000.. of each type: an array and a single value.
void define_variables(nv::Engine& e) {
    auto& slots = nv::script_state(e).variables.slots;
    slots.resize(1006);
    const auto define = [&](int number, nv::VariableType type, std::initializer_list<std::int32_t> dims) {
        nv::Variable& v = slots[static_cast<std::size_t>(number)];
        v.dimension_count = static_cast<std::uint8_t>(dims.size());
        std::copy(dims.begin(), dims.end(), v.dimensions.begin());
        nv::define_variable(v, type, {});
    };
    define(1000, nv::VariableType::integer, {3});
    define(1001, nv::VariableType::real, {2, 2});
    define(1002, nv::VariableType::string, {2});
    define(1003, nv::VariableType::integer, {});
    define(1004, nv::VariableType::real, {});
    define(1005, nv::VariableType::string, {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzEngine fuzz;
    nv::Engine& e = fuzz.engine;
    define_variables(e);
    e.windows[0].client_width = e.windows[0].screen_width = 64;
    e.windows[0].client_height = e.windows[0].screen_height = 48;
    nv::create_layer_tree(e);

    const std::span<const std::uint8_t> file(data, size);
    const nv::save::ReadAt read = [&](std::uint64_t offset, std::size_t n, std::uint8_t* out) {
        if (offset > file.size() || n > file.size() - offset) return false;
        if (n > 0) std::memcpy(out, file.data() + offset, n);
        return true;
    };
    const nv::save::LoadNames names{"save_load", "file", "block"};
    for (int block = 1; block <= 4; ++block) {
        nv::save::LoadedBlock loaded;
        if (nv::save::read_block_from(read, file.size(), block, names, loaded) != 0) continue;
        for (int variable = 1000; variable <= 1005; ++variable) {
            for (bool whole : {false, true}) {
                e.quit_request = false;
                nv::save::load_variable(e, loaded, variable, whole ? 0 : 1, whole, "save_load");
            }
        }
        e.quit_request = false;
        nv::save::load_layer(e, loaded, "W0/fuzz");
    }
    bool damaged = false;
    nv::nvdump::dump_save_file(file, damaged);
    return 0;
}
