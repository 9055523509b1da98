// The image-set command (opcode 92), image_set_free (93) and image_set_query (94).
#include "engine/engine.h"
#include "graphics/image_set.h"
#include "graphics/layer_commands.h"
#include "graphics/layer_tree.h"
#include "script/vm_state.h"

namespace nv {

namespace {

namespace op {
constexpr int image_set = 92, image_set_free = 93, image_set_query = 94;
}

// Parameter 0 names the layer, 1 the file to load, 2 the entry to show; each is optional.
int image_set_command() {
    Engine& e = current_engine();
    ScriptState& s = script_state(e);
    if (evaluate_arguments(e, op::image_set) != 0) return -1;
    Arguments& a = s.args;
    TreeNode* node = nullptr;
    if (a.present(0)) {
        std::string path;
        if (normalise_layer_path(e, a.text(0), path) == PathStatus::error) return -1;
        node = find_layer(e, path, LayerKind::image);
        if (node == nullptr || layer_of(*node) == nullptr) {
            if (!e.quit_request) report_error_at(101250, true, s.program.command_name(op::image_set), a.text(0));
            return -1;
        }
    }
    if (a.present(1) && load_image_set(e, a.text(1)) != 0) return -1;
    if (a.present(2) && node != nullptr && show_image_set_entry(e, *node, a.value(2)) != 0) return -1;
    return 0;
}

int image_set_free() {
    Engine& e = current_engine();
    if (evaluate_arguments(e, op::image_set_free) != 0) return -1;
    free_image_set(e);
    return 0;
}

int image_set_query() {
    Engine& e = current_engine();
    ScriptState& s = script_state(e);
    if (evaluate_arguments(e, op::image_set_query) != 0) return -1;
    Arguments& a = s.args;
    if (!a.present(0)) return 0;
    const auto store = [&](std::int64_t v) { return store_integer(e, a.slot(0), v) == -2 ? -1 : 0; };
    if (a.present(1)) return store(static_cast<std::int64_t>(e.image_set.count()));
    for (int k = 0; k < image_set::free_value_count; ++k) {
        if (a.present(2 + k)) return store(e.image_set.last_free_values[static_cast<std::size_t>(k)]);
    }
    return 0;
}

}  // namespace

void install_image_set_handlers(HandlerTable& table) {
    table[op::image_set] = image_set_command;
    table[op::image_set_free] = image_set_free;
    table[op::image_set_query] = image_set_query;
}

}  // namespace nv
