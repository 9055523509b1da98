// What the sound thread does to sound objects: the queued command routines, pausing and
// resuming, and applying volume, pan and frequency to the device buffers. Everything here runs
// on the sound thread with the engine lock held.
#pragma once

#include <cstdint>

#include "audio/sound_record.h"
#include "audio/sound_system.h"
#include "host/mixer/mixer.h"

namespace nv {

// A command routine's result: done (the entry completes), not yet (the same entry runs again
// next round), or a negative error number.
constexpr int command_done = 1;
constexpr int command_not_yet = 0;

int run_sound_command(Engine& e, host::Mixer& mixer, SoundCommand& command);

// The node's own volume (0 unless its enable flag is 1) times the effective volume of the
// folders above it, / 256 per level.
int effective_volume(const TreeNode& node);

// Sets the device volume of a sound, or of every sound below a folder, from the tree.
void apply_volume(host::Mixer& mixer, TreeNode& node);

// Pauses or resumes a node and everything below it. 0 or a negative error number.
int pause_tree(Engine& e, host::Mixer& mixer, TreeNode& node);
int resume_tree(Engine& e, host::Mixer& mixer, TreeNode& node);

// Adds the bytes played since the last cursor reading to the play position.
void advance_play_position(SoundRecord& r, std::uint32_t play_cursor);

// Silences a sound, releases its device and decode buffers (and its file data when asked) and
// leaves it unloaded.
void stop_sound(SoundRecord& r, host::Mixer& mixer, bool release_file);

}  // namespace nv
