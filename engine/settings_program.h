// The separate settings program that writes the user configuration file.
#pragma once

namespace nv {

struct Engine;

// Starts "nerivo-settings" (beside the engine) for the game folder, or says on stderr that it is
// not installed and sets the exit status 1.
void start_settings_program(Engine& e);

}  // namespace nv
