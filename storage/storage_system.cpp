// Start-up entry points of the storage subsystem.
#include "engine/engine.h"
#include "engine/subsystems.h"

namespace nv {

void build_pack_tables(Engine&) {}
int open_pack_archives(Engine&) { return 0; }

}  // namespace nv
