// Start-up and frame entry points of the script VM.
#include <sys/time.h>

#include <ctime>

#include "engine/engine.h"
#include "engine/subsystems.h"
#include "host/host.h"
#include "script/interpreter.h"
#include "script/vm_state.h"

namespace nv {

// The nameless folder is the one thread_folder finds later. When it cannot be created, no /SYSTEM
// node is made either. The /SYSTEM node gets a ThreadContext marked as the system thread.
void create_thread_tree(Engine& e) {
    e.trees.threads = std::make_unique<TreeNode>();
    e.trees.threads->is_folder = true;
    if (create_node(*e.trees.threads, "", 100, true) == nullptr) return;
    if (TreeNode* system = create_node(*e.trees.threads, "/SYSTEM", 100, false)) {
        auto context = std::make_unique<ThreadContext>();
        context->system_thread = true;
        system->record = std::move(context);
    }
}

// The first nameless folder directly under the root, or the root itself when there is none.
TreeNode& thread_folder(Engine& e) {
    TreeNode& root = *e.trees.threads;
    for (TreeNode* c = root.first_child; c != nullptr; c = c->next) {
        if (c->is_folder && c->name.empty()) return *c;
    }
    return root;
}

int load_compiled_files(Engine& e) { return load_compiled_program(e); }

void run_frame_pass(Engine& e) {
    ScriptState& s = script_state(e);
    if (e.trees.threads) frame_pass(e, *e.trees.threads);
    s.current = nullptr;
    s.current_node = nullptr;
    // Threads removed during the pass stay alive in retired until the pass has returned, and are
    // freed only here.
    s.retired.clear();
}

void reset_stopwatch_timers(Engine& e) {
    ScriptState& s = script_state(e);
    const std::uint32_t now = e.host.now_ms();
    // Every slot, including the unused slot 0, restarts as running with its offset set to the
    // current time.
    for (StopwatchTimer& t : s.timers) t = StopwatchTimer{true, 0, now};
    // The date and time fields of start-up, readable by scripts.
    timeval tv{};
    gettimeofday(&tv, nullptr);
    std::tm t{};
    const std::time_t seconds = tv.tv_sec;
    localtime_r(&seconds, &t);
    // Year and month become calendar numbers. The last field is milliseconds, e.g. tv_usec 999999
    // gives 999.
    s.start_time_fields = {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_wday,
                           t.tm_hour,        t.tm_min,     t.tm_sec,  tv.tv_usec / 1000};
}

}  // namespace nv
