// The video and Flash commands, installed into the handler table.
#pragma once

#include "script/commands/commands.h"

namespace nv {

void install_movie_handlers(HandlerTable& table);

}  // namespace nv
