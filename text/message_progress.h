// The per-frame step that moves a shown message on: click waits, skipping, the end.
#pragma once

#include <cstdint>

namespace nv {

struct Engine;

// Runs for the current thread while its message wait byte is set; clears the byte when the
// message is finished.
void message_progress_step(Engine& e, std::uint8_t& message_wait);

// Lays out the characters due in this frame (the line-breaking progression).
void run_progression_step(Engine& e);

// Clears the message text state once a message has been shown.
void clear_message(Engine& e);

}  // namespace nv
