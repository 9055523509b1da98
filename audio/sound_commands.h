// The script commands that drive sound objects, installed into the handler table.
#pragma once

#include "script/commands/commands.h"

namespace nv {

void install_sound_handlers(HandlerTable& table);

}  // namespace nv
