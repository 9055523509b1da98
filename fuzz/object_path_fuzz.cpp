// Path normalisation and tree lookup over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/engine.h"
#include "engine/object_tree.h"

#include "fuzz/fuzz_engine.h"

// Splits the input at its first NUL into a path and a base (an empty base when there is none),
// normalises them with a flag taken from the size's low bit, and, unless that reports an error,
// finds and then creates the result under a root folder already holding "a" and "a/b".
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzEngine fuzz;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto split = input.find('\0');
    const std::string_view path = input.substr(0, split);
    const std::string_view base = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
    std::string out;
    nv::TreeNode root;
    root.is_folder = true;
    nv::create_node(root, "a", 1, true);
    nv::create_node(root, "a/b", 2, false);
    if (nv::normalise_path(path, base, (size & 1) != 0, out) != nv::PathStatus::error) {
        nv::find_node(root, out, nv::NodeKind::any);
        nv::create_node(root, out, 0, false);
    }
    return 0;
}
