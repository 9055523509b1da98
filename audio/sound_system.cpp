// Start-up and shutdown entry points of the sound subsystem.
#include "engine/engine.h"
#include "engine/subsystems.h"

namespace nv {

void create_sound_tree(Engine& e) {
    e.trees.sounds = std::make_unique<TreeNode>();
    e.trees.sounds->is_folder = true;
    create_node(*e.trees.sounds, "S0", 1, true);
}

// No sound device exists yet, so sound is reported as unavailable.
bool open_sound_device(Engine&) { return false; }
void start_sound_thread(Engine&) {}
void post_initial_sound_requests(Engine&) {}
void release_sound(Engine&) {}

}  // namespace nv
