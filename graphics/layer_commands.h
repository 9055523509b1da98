// The graphics commands of the script VM, installed into the handler table by opcode.
#pragma once

#include "script/commands/commands.h"

namespace nv {

struct Engine;
struct TreeNode;

// The layer command (1) and the delete-layer command (3).
void install_layer_command_handlers(HandlerTable& table);
// layer_edit (2), the image-processing command.
void install_layer_edit_handler(HandlerTable& table);
// placement_compute (47).
void install_placement_handler(HandlerTable& table);
// layer_query (4).
void install_layer_query_handler(HandlerTable& table);
// The image-set command (92), image_set_free (93) and image_set_query (94).
void install_image_set_handlers(HandlerTable& table);

inline void install_graphics_handlers(HandlerTable& table) {
    install_layer_command_handlers(table);
    install_layer_edit_handler(table);
    install_placement_handler(table);
    install_layer_query_handler(table);
    install_image_set_handlers(table);
}

}  // namespace nv
