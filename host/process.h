// Starting other programs and finding this one.
//
// Programs are always started from an argument vector, never through a shell, so no text a
// game gives is ever read as shell syntax.
#pragma once

#include <string>
#include <vector>

namespace nv::host {

// Starts `argv[0]` with the arguments that follow, without waiting for it. False when it could
// not be started.
bool start_program(const std::vector<std::string>& argv);

// Starts `argv[0]` (a path; with `search_path` a bare name is also looked up in PATH). With
// `wait` the call returns once the program has ended; otherwise the program runs on and is
// reaped when it ends. False when it could not be started.
bool run_program(const std::vector<std::string>& argv, bool search_path, bool wait);

// Opens a document, folder or address with the desktop's default program: xdg-open with
// `target` as its one argument. With `wait`, returns once xdg-open has ended (which, depending
// on the desktop, may be before the program it started ends).
bool open_with_desktop(const std::string& target, bool wait);

// The program the desktop opens the file `path` with: its type from `xdg-mime query filetype`,
// the default application for that type from `xdg-mime query default`, and the executable that
// the application's desktop file runs, as a full path when it is found in PATH. "" when any
// step finds nothing.
std::string registered_program(const std::string& path);

// The absolute path of the running executable.
std::string executable_path();

// The folder of the running executable, ending in "/".
std::string executable_folder();

}  // namespace nv::host
