#include "script/script_position.h"

#include "engine/engine.h"
#include "script/vm_state.h"

namespace nv {

bool current_script_position(const Engine& engine, std::string& file, int& line) {
    const ScriptState& s = script_state(engine);
    if (!s.program.loaded || s.current == nullptr || s.current->script < 0) return false;
    const auto script = static_cast<std::size_t>(s.current->script);
    if (script >= s.program.scripts.size()) return false;
    file = s.program.script_names[script];
    const auto& lines = s.program.scripts[script].lines;
    const auto index = static_cast<std::size_t>(s.current_command);
    line = index < lines.size() ? static_cast<int>(lines[index]) : 0;
    return true;
}

}  // namespace nv
