#include "script/script_position.h"

#include "engine/engine.h"

namespace nv {

bool current_script_position(const Engine& /*engine*/, std::string& /*file*/, int& /*line*/) {
    // No script is loaded until the interpreter exists.
    return false;
}

}  // namespace nv
