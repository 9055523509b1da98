/*
 * Installs an observer on the script state that writes one line per call to the shared file: the
 * frame, the thread's node path, the script file and line, and the command's name. The closure
 * holds its own copy of the shared pointer, so the file stays open as long as the observer is
 * kept.
 */
#include "devtools/command_trace.h"

#include <algorithm>
#include <string>

#include "engine/engine.h"
#include "engine/object_tree.h"
#include "host/encoding.h"
#include "script/command_table.h"
#include "script/script_position.h"
#include "script/vm_state.h"

namespace nv {

void start_command_trace(Engine& e, std::shared_ptr<std::FILE> out) {
    script_state(e).command_observer = [out](Engine& engine) {
        const ScriptState& s = script_state(engine);
        std::string file;
        int line = 0;
        // When no script position is known, nothing is written.
        if (!current_script_position(engine, file, line)) return;
        std::string thread = s.current_node != nullptr ? host::sjis_to_utf8(node_path(*s.current_node)) : "?";
        if (thread.size() > 1 && thread[0] == '/') thread.erase(0, 1);  // every thread is below the root
        std::string script_file = host::sjis_to_utf8(file);
        // Backslashes become slashes, so script paths print with slashes.
        std::replace(script_file.begin(), script_file.end(), '\\', '/');
        const ThreadContext& t = *s.current;
        const ScriptRecord& script = s.program.scripts[static_cast<std::size_t>(t.script)];
        const int opcode = script.opcodes[static_cast<std::size_t>(s.current_command)];
        // Opcodes at or past opcode_count have no table entry and print as "op" followed by the
        // number.
        const std::string_view name =
            opcode < opcode_count ? command_table()[static_cast<std::size_t>(opcode)].name : std::string_view();
        // Frames are counted from 1, as --capture and --input count them.
        std::fprintf(out.get(), "frame %llu  thread %s  %s:%d  %s\n",
                     static_cast<unsigned long long>(engine.frame_steps + 1), thread.c_str(), script_file.c_str(), line,
                     name.empty() ? ("op" + std::to_string(opcode)).c_str() : std::string(name).c_str());
    };
}

}  // namespace nv
