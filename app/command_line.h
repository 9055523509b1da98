// The nerivo command line.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace nv::app {

struct CommandLine {
    bool help = false;
    bool version = false;
    bool headless = false;
    bool settings = false;
    bool info = false;
    bool real_clock = false;
    bool project_compiler = false;      // run the compiler the game folder carries
    bool trace = false;                 // the diagnostic trace in the cache folder
    bool watch = false;                 // hot restart when a source file changes
    std::string command_trace;          // where every command run is written ("-": stdout)
    std::uint64_t frames = 0;
    int desktop_width = 0;              // 0: the headless default
    int desktop_height = 0;
    std::set<std::uint64_t> capture;
    bool capture_last = false;          // --capture ...,last: also the frame shown at the end
    std::string out_folder;
    std::string input_file;
    std::string dump_file;
    std::string audio_out;
    std::string record_file;            // --record: the player's input in a window
    std::string game_folder;            // as given; empty for the default
    std::vector<std::string> script_args;
    std::vector<std::string> host_options;  // the options as given, for a restart
};

// Parses argv. On an error returns false with a message.
bool parse_command_line(int argc, char** argv, CommandLine& line, std::string& error);

const char* usage_text();

}  // namespace nv::app
