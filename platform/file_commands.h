// The file commands of the script VM: file_ops (15) and file_find (16).
#pragma once

#include "script/commands/commands.h"

namespace nv {

void install_file_command_handlers(HandlerTable& table);

}  // namespace nv
