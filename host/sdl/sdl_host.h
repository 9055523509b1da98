// The host with a real window, input and sound, on SDL2.
#pragma once

#include <memory>
#include <string>

#include "host/host.h"

namespace nv::host {

// Opens SDL's video subsystem. Returns nullptr with a message when no display can be used.
std::unique_ptr<Host> create_sdl_host(std::string& error);

}  // namespace nv::host
