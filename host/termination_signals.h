// SIGTERM and SIGINT (a session ending, `kill`, Ctrl+C in the terminal) ask the engine to end
// as if the player had quit, and the process then ends with 128 + the signal number.
//
// The handler only records the signal. The loops that can run for long check it: the hosts turn
// it into a terminate event for the main loop, and a modal dialog closes itself as dismissed.
#pragma once

namespace nv::host {

// Installs the handlers once. A signal that the process was started ignoring (a background job
// of a shell without job control) stays ignored. After the first signal the next one ends the
// process at once, and so does the end of a few seconds' grace: the way out of an engine that
// no longer reaches its checks (a script looping without a wait). Saves are never half
// written (they are renamed into place), so ending there loses nothing a save held.
void catch_termination_signals();

// The first termination signal caught, or 0.
int termination_signal();

// True once, for the first signal caught: the hosts turn it into their terminate event.
bool take_termination_request(int& signal);

}  // namespace nv::host
