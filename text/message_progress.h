// The per-frame step that moves a shown message on: click waits, skipping, the end.
#pragma once

#include <cstdint>

namespace nv {

struct Engine;

// Runs for the current thread while its message wait byte is set: lays out the characters due
// in this frame, turns advance and skip inputs into the end of a click wait or into showing the
// rest at once, and clears the byte (after the clear routine) when the message is finished.
void message_progress_step(Engine& e, std::uint8_t& message_wait);

}  // namespace nv
