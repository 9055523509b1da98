#include "engine/engine.h"

#include <cassert>

#include "host/host.h"
#include "script/vm_state.h"

namespace nv {

namespace detail {
Engine* running_engine = nullptr;
}

using detail::running_engine;

Engine::Engine(host::Host& h) : host(h), script(std::make_unique<ScriptState>()) {
    errors.dialog_title = "NERIVO Debug Info.";
}

Engine::~Engine() {
    stop_sound_thread(*this);  // it walks the sound tree until it ends
    // Thread contexts live in the tree; drop the tree before the VM state it points into.
    trees.threads.reset();
}




EngineScope::EngineScope(Engine& engine) : previous_(running_engine) { running_engine = &engine; }
EngineScope::~EngineScope() { running_engine = previous_; }

void issue_quit_request() {
    Engine& e = current_engine();
    e.quit_request = true;
    // The sound thread issues this too, so the window record is written under the lock.
    std::lock_guard<std::mutex> guard(e.engine_lock);
    e.windows[0].close_reason = 2;
    e.posted.push_back(PostedMessage::close_window);
}

}  // namespace nv
