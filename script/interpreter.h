// The interpreter: the handler table, the frame pass over the script-thread tree, the pre-step
// that holds scripts while the engine is paused, and script switching.
#pragma once

#include <cstdint>

namespace nv {

struct Engine;
struct ThreadContext;
struct TreeNode;

// Fills the 100-slot handler table: the error handler everywhere, then every installed one.
void install_handlers(Engine& e);

// Gives every runnable thread of a group its turn, the largest order key first.
void frame_pass(Engine& e, TreeNode& group);

// Enters or leaves the paused state as the main window's activity says.
void pause_accounting(Engine& e);

// Makes `script` the thread's current script, loading it on first use. -1 after a report.
int switch_script(Engine& e, ThreadContext& thread, int script);

// The value of stopwatch timer k (1..4) now.
std::int64_t stopwatch_value(Engine& e, int k);

// Removes a thread from the tree; the running thread's node is kept until its command returns.
void remove_thread(Engine& e, TreeNode& node);

// The folder with the empty name that start-up creates, where SYSTEM lives: thread paths name
// threads inside it. The tree root above it holds nothing else.
TreeNode& thread_folder(Engine& e);

// Handlers shared by several opcodes.
int default_handler();
int empty_handler();
int arguments_only_handler();

}  // namespace nv
