// Composing folder layers: each folder's CG buffer is redrawn from its children inside its dirty
// rectangle, child folders first.
#pragma once

#include <array>
#include <cstdint>

namespace nv {

struct Engine;
struct TreeNode;

// Redraws the folder's dirty rectangle from its children (nested folders are drawn into their
// parent as opaque sources). Does nothing unless the folder is dirty. Returns 0, or -1 after a
// reported error (a mask of the wrong size, a mask path that cannot be normalised).
int compose_folder(Engine& e, TreeNode& folder, bool nested);

// The weights of mask values 0..255 for a masked blend: progress and softness give the
// transition's edge, opacity scales every weight.
void build_mask_ramp(std::array<std::int32_t, 256>& ramp, int progress, int softness, int opacity);

}  // namespace nv
