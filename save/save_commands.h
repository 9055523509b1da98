// The save commands of the script VM: save_write (69), save_load (40), save_cache_clear (70).
#pragma once

#include "script/commands/commands.h"

namespace nv {

void install_save_handlers(HandlerTable& table);

}  // namespace nv
