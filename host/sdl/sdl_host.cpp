#include "host/sdl/sdl_host.h"

namespace nv::host {

std::unique_ptr<Host> create_sdl_host(std::string& error) {
    error = "the SDL host is not built yet";
    return nullptr;
}

}  // namespace nv::host
