// The process entry: single instance, appended data, engine init, the main loop, shutdown.
#pragma once

#include <string>

#include "engine/launch_options.h"

namespace nv {

namespace host { class Host; }
struct Engine;

// Runs one engine process on `host`. Returns the process exit status.
int run_process(host::Host& host, const LaunchOptions& options);

// The project key of a game folder (absolute, ending in "/") run by `executable`: the program
// path with ASCII letters lowered and separators turned into colons. It names what belongs to
// the game (the window class); letter case does not tell games apart there.
std::string program_path_for(const std::string& game_folder, const std::string& executable);
std::string project_key_for(const std::string& game_folder, const std::string& executable);

// What keeps a game from running twice: the program path on the folder's real path, letter case
// kept, since folders whose names differ only in case are different games on this system.
std::string instance_key_for(const std::string& game_folder, const std::string& executable);

// Fills the argument table: slot 0 is the program, slots 1..8 the script arguments ("" when
// missing; a ninth and later are ignored), in Shift-JIS.
void fill_argument_table(Engine& e, const LaunchOptions& options);

// Start-up and shutdown of the engine itself (everything after the instance checks).
// engine_init returns 0 when the main loop may start, 1 when the compiled files failed to load,
// -1 when the process must end without a main loop.
int engine_init(Engine& engine, const LaunchOptions& options);
void engine_shutdown(Engine& engine);

}  // namespace nv
