// Opening the reported script file at the reported line in the user's text editor.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nv {

// The command-line text that the Windows editors games were written with take for a file and a
// line (" /jl=12 path" for TeraPad), chosen by the executable's file name with letter case
// ignored; nothing for other editors.
std::optional<std::string> listed_editor_arguments(std::string_view executable_name, std::string_view path, int line);

// A command-line text split into arguments as Windows programs read it: blanks separate
// arguments, double quotes group and are removed.
std::vector<std::string> split_command_line(std::string_view text);

// The program and arguments that open `path` at `line` in `editor` (a program path or a command
// with its own arguments, "code --wait"): the listed Windows editors by their table, the usual
// Linux editors by their own forms ("-g path:line", "+line path", "path:line"), any other with
// the path alone.
std::vector<std::string> editor_command(std::string_view editor, const std::string& path, int line);

// The editor for `path`: the program the desktop registers for its type, else $VISUAL, else
// $EDITOR; "" when there is none.
std::string preferred_editor(const std::string& path);

// Used by the edit button of the error dialog: opens the reported script in the editor without
// waiting for it. Does nothing when no position was reported or no editor is known.
void open_in_editor();

}  // namespace nv
