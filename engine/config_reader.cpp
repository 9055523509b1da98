// Reading the user configuration and the compiled configuration.
#include "engine/engine.h"
#include "engine/subsystems.h"

namespace nv {

void read_user_configuration(Engine&) {}
int read_compiled_configuration(Engine&) { return 0; }

}  // namespace nv
