// What the command line asked of the engine, as the app parsed it.
#pragma once

#include <string>
#include <vector>

namespace nv {

struct LaunchOptions {
    std::string game_folder;               // absolute host path, ending in "/"
    std::vector<std::string> script_args;  // up to eight are kept (UTF-8 as given)
    std::string argv0;
    std::vector<std::string> restart_command;  // program and options to start again on restart
    std::string dump_path;                 // write the state as JSON here at exit
    bool watch = false;                    // restart the game when a source file changes
    bool trace = false;                    // write the diagnostic trace to the cache folder
    std::string command_trace_path;        // every command run is written here ("-": stdout)
    bool project_compiler = false;         // run the compiler the game folder carries, when it has one
};

}  // namespace nv
