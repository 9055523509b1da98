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
    bool project_compiler = false;         // run the compiler the game folder carries, when it has one
};

}  // namespace nv
