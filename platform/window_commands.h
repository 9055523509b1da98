// The window commands of the script VM: window_mode (88), window_hide (89), window_query (90).
#pragma once

#include "script/commands/commands.h"

namespace nv {

void install_window_handlers(HandlerTable& table);

}  // namespace nv
