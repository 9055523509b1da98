// Input sampling entry points.
#include "engine/engine.h"
#include "engine/subsystems.h"

namespace nv {

void open_joysticks(Engine&) {}
void input_snapshot(Engine&) {}
void poll_input(Engine&) {}
void handle_input_event(Engine&, const host::Event&) {}

}  // namespace nv
