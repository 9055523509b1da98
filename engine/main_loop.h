// The main loop and the frame step.
#pragma once

namespace nv {

struct Engine;

// Runs until the quit message is taken from the queue.
void run_main_loop(Engine& e);

// One frame: input poll, script step, composition, pacing, presentation. Returns true when the
// engine must close.
bool frame_step(Engine& e);

// Takes every waiting host event and posted message; the quit message ends the loop.
void drain_messages(Engine& e);

// Starts the thread that runs the frame step in background script mode.
void start_script_thread(Engine& e);
void join_script_thread(Engine& e);

}  // namespace nv
