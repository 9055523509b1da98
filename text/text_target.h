// Where text is drawn: a layer's CG buffer, its alpha flag and the node to mark changed.
#pragma once

#include <cstdint>
#include <string_view>

namespace nv {

struct CgBuffer;
struct Engine;
struct TreeNode;

struct TextTarget {
    CgBuffer* buffer = nullptr;
    std::uint8_t* alpha_flag = nullptr;
    TreeNode* node = nullptr;  // the layer marked changed after drawing; none for a bare buffer

    bool usable() const { return buffer != nullptr; }
};

// The layer the message text is drawn into; not usable when there is none or it has no pixels.
TextTarget message_target(Engine& e);

// Makes the layer at `path` (relative to the current CG folder) the message layer. A missing
// layer reports 101250 naming `command_name` (a missing folder on the way 100230); -1 then.
int set_message_layer(Engine& e, std::string_view path, std::string_view command_name);

// Marks the target's layer changed (and so the areas of its ancestors to recompose).
void mark_target_changed(const TextTarget& target);

}  // namespace nv
