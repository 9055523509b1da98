// The script commands that reach the desktop: clipboard_set (5), clipboard_get (6),
// input_dialog (10: a message box or the text-input dialog), cursor (55) and registry_read (61).
#pragma once

#include "script/commands/commands.h"

namespace nv {

void install_os_service_handlers(HandlerTable& table);

}  // namespace nv
