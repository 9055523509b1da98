// The readers of the compiled files and the expression decoder over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "script/formats/config_file.h"
#include "script/formats/script_files.h"
#include "script/formats/symbol_file.h"
#include "tools/nvdump/dump.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    nv::ScriptBody body;
    if (nv::read_script_body_file(bytes, body)) {
        // Descriptors are checked against the expression region before they are decoded.
        for (const nv::ArgDescriptor& d : body.descriptors) {
            if (static_cast<std::uint64_t>(d.offset) + d.length <= body.expressions.size()) {
                (void)nv::nvdump::decode_expression(std::span(body.expressions).subspan(d.offset, d.length), {});
            }
        }
    }
    (void)nv::nvdump::decode_expression(bytes, {});
    nv::nvdump::DumpContext ctx;
    for (const char* name : {"nvcfg.vbn", "nve.vbn", "nvc.vbn", "nvt.vbn", "nvt_list.vbn", "nvv.vbn",
                             "nvl.vbn", "nvt00000.vbn", "nvsym.txt"}) {
        (void)nv::nvdump::dump_file(name, bytes, ctx, 0);
    }
    nv::LabelFile labels;
    if (nv::read_label_file(bytes, labels)) (void)nv::find_label(labels, "SYSTEM_START");
    return 0;
}
