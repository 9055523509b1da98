// Start-up and frame entry points of the script VM.
#include "engine/engine.h"
#include "engine/subsystems.h"

namespace nv {

void create_thread_tree(Engine& e) {
    e.trees.threads = std::make_unique<TreeNode>();
    e.trees.threads->is_folder = true;
    if (TreeNode* group = create_node(*e.trees.threads, "", 100, true)) {
        create_node(*e.trees.threads, "/SYSTEM", 100, false);
        (void)group;
    }
}

int load_compiled_files(Engine&) {
    // The program loader arrives with the interpreter; until then nothing can be run.
    message_box("", "compiled script files cannot be loaded by this build yet");
    return -1;
}

void run_frame_pass(Engine&) {}
void reset_stopwatch_timers(Engine&) {}

}  // namespace nv
