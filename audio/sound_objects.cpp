/*
 * Carries out the queued sound commands on sound-tree records and keeps the device buffers in line
 * with them. run_sound_command dispatches on the command code to routines that move a record
 * between unloaded, loaded, fading, playing and fading_out, and that push volume, pan and
 * frequency to the mixer. Volume is combined down the tree: a node's own volume times its parent's
 * effective volume, /256 per level, and apply_volume repeats this for every node below. Pausing
 * records how far the buffer has played and then releases it; resuming reopens the sound, seeks to
 * that point and refills before playing.
 */
#include "audio/sound_objects.h"

#include <algorithm>
#include <utility>

#include "audio/sound_decoder.h"
#include "audio/sound_units.h"
#include "engine/engine.h"
#include "host/host.h"

namespace nv {

namespace {

// Truncated to 32 bits; fade arithmetic later takes differences of these values, so a wrap of the
// clock cancels out.
std::int32_t now_ms(Engine& e) { return static_cast<std::int32_t>(e.host.now_ms()); }

// Example: 176400 bytes per second and 500 ms give 88200 bytes.
std::int64_t ms_to_bytes(const SoundRecord& r, std::int64_t ms) { return ms * r.bytes_per_second / 1000; }

// The effective volume with the node's own volume replaced by `own`.
int effective_volume_with(const TreeNode& node, std::int64_t own) {
    const SoundRecord* r = sound_record(const_cast<TreeNode*>(&node));
    // A disabled node counts as 0. Because parents are evaluated the same way, a disabled folder
    // silences everything below it.
    if (r != nullptr && r->enable_flag != 1) own = 0;
    // The root has no parent and counts as full volume. Example: own 128 under a parent whose
    // effective volume is 128 gives 128*128/256 = 64.
    const std::int64_t above = node.parent != nullptr ? effective_volume(*node.parent) : 256;
    // Volumes above 256 can multiply up level by level, so the product is clamped to the int
    // range.
    return static_cast<int>(std::clamp<std::int64_t>(own * above / 256, -0x7FFFFFFF, 0x7FFFFFFF));
}

void set_buffer_volume(host::Mixer& mixer, const SoundRecord& r, int volume) {
    // A sound without a device buffer (unloaded or paused) is skipped; its volume reaches the
    // device when a buffer is next made.
    if (r.buffer != 0) mixer.set_volume(r.buffer, volume_to_hundredths_db(volume));
}

void apply_pan(host::Mixer& mixer, const SoundRecord& r) {
    if (r.buffer != 0) mixer.set_pan(r.buffer, pan_to_hundredths_db(r.pan));
}

void apply_frequency(host::Mixer& mixer, const SoundRecord& r) {
    if (r.buffer == 0) return;
    // The record's frequency setting is combined with the file's own sample rate, then held inside
    // the mixer's accepted range.
    const std::int32_t hz = buffer_frequency(r.frequency, static_cast<std::int32_t>(r.wave_format.sample_rate));
    mixer.set_frequency(r.buffer, std::clamp(hz, host::Mixer::min_frequency, host::Mixer::max_frequency));
}

bool is_sounding(const SoundRecord& r) {
    // loaded and unloaded records own no playing buffer state worth pausing.
    return r.state == SoundState::fading || r.state == SoundState::playing || r.state == SoundState::fading_out;
}

// A paused sound comes back only when it and every folder above it are enabled and unpaused.
bool may_resume(const TreeNode& node) {
    // Walks from the node itself up to the root; nodes without a sound record do not block.
    for (const TreeNode* n = &node; n != nullptr; n = n->parent) {
        const SoundRecord* r = sound_record(const_cast<TreeNode*>(n));
        if (r != nullptr && (r->enable_flag != 1 || r->pause_flag != 0)) return false;
    }
    return true;
}

int pause_one(Engine& e, host::Mixer& mixer, SoundRecord& r) {
    // Returns 0 when there is nothing to pause. While the engine is quitting, the sound is stopped
    // (keeping its file data) instead of paused.
    if (!is_sounding(r) || r.paused) return 0;
    if (e.quit_request) {
        stop_sound(r, mixer, false);
        return 0;
    }
    if (r.buffer == 0) return sound_error::pause_no_buffer;
    std::uint32_t play = 0, write = 0;
    // The cursor is read before the buffer goes, so play_position includes everything heard up to
    // the pause.
    if (!mixer.position(r.buffer, play, write)) return sound_error::pause_cursor;
    advance_play_position(r, play);
    release_sound_buffers(r, mixer);
    r.pause_time = now_ms(e);
    r.paused = true;
    return 0;
}

int resume_one(host::Mixer& mixer, TreeNode& node, SoundRecord& r) {
    // Only a buffer released by pause_one comes back, and only when no pause or disable flag on
    // the path to the root still holds it.
    if (!r.paused || !may_resume(node)) return 0;
    // Example: play_position 352800 at 176400 bytes per second gives 2000 ms. A position at or
    // past the end point restarts from 0; an end point of 0 always does.
    std::int64_t ms = r.bytes_per_second != 0 ? 1000 * r.play_position / r.bytes_per_second : 0;
    if (ms >= r.end_position) ms = 0;
    // Opening measures the file again; the end point the script set stays.
    const std::int32_t end_position = r.end_position;
    int result = open_sound(r, mixer);
    r.end_position = end_position;
    if (result != 0) return result;
    reset_decoder_fields(r);
    result = seek_to_start(r, static_cast<std::int32_t>(ms));
    if (result != 0) return result;
    result = fill_first_half(r, mixer);
    if (result != 0) return result;
    if (r.buffer == 0) return sound_error::resume_no_buffer;
    // The own volume used here is target_volume, not the volume the fade had reached.
    set_buffer_volume(mixer, r, effective_volume_with(node, r.target_volume));
    apply_pan(mixer, r);
    apply_frequency(mixer, r);
    if (!mixer.play(r.buffer, true)) return sound_error::resume_play;
    // play_position keeps its value; the fresh buffer's cursor counts from 0.
    r.last_play_cursor = 0;
    r.pause_time = 0;
    r.paused = false;
    return 0;
}

// Starts a loaded sound from its start position with a fade-in from silence.
int start_playback(Engine& e, host::Mixer& mixer, TreeNode& node, SoundRecord& r, int play_error) {
    reset_decoder_fields(r);
    r.fade_start_time = now_ms(e);
    // Example: start 5000 with end 3000 starts at 0.
    const std::int32_t start = r.start_position < r.end_position ? r.start_position : 0;
    int result = seek_to_start(r, start);
    if (result != 0) return result;
    // The tracker counts from where playback really starts, so that passes end at the end
    // point and the reported position is the position in the file.
    r.play_position = ms_to_bytes(r, start);
    r.last_play_cursor = 0;
    r.pending_loop_start = 0;
    r.pending_loop_end = 0;
    result = fill_first_half(r, mixer);
    if (result != 0) return result;
    if (r.buffer == 0) return sound_no_buffer;
    // The buffer starts silent because the node's own volume is 0; step_fade raises it from here.
    r.volume = 0;
    set_buffer_volume(mixer, r, effective_volume(node));
    apply_pan(mixer, r);
    apply_frequency(mixer, r);
    // play_error tells the caller which path, from unloaded or from loaded, failed to play.
    if (!mixer.play(r.buffer, true)) return play_error;
    r.fade_start_volume = 0;
    // fade_speed is volume*1024 per ms. Example: target 256 over 1000 ms gives 262, which reaches
    // 256 one ms after 1000 through rounding. A fade time of 0 reaches the target after 1 ms.
    r.fade_speed = r.fade_time != 0 ? r.target_volume * 1024 / r.fade_time : r.target_volume * 1024;
    r.fade_done = 0;
    r.state = SoundState::fading;
    return command_done;
}

// A new fade towards the target from the current volume.
void restart_fade(Engine& e, SoundRecord& r, std::int32_t change) {
    r.fade_start_time = now_ms(e);
    r.fade_start_volume = r.volume;
    // change may be negative, giving a falling fade; step_fade picks its end test by the sign.
    r.fade_speed = r.fade_time != 0 ? change * 1024 / r.fade_time : change * 1024;
    r.fade_done = 0;
    r.state = SoundState::fading;
}

int load(host::Mixer& mixer, TreeNode& node, SoundRecord& r, const SoundCommand& c) {
    // A sound that is still active is stopped with its file released, and the same command runs
    // again next round on the unloaded record.
    if (r.state != SoundState::unloaded) {
        stop_sound(r, mixer, true);
        return command_not_yet;
    }
    release_sound_buffers(r, mixer);
    release_sound_file(r);
    r.file_name = c.file_name;
    r.decoder_loop_count = 0;
    r.half = 1;
    r.pan = 256;
    r.frequency = 256;
    r.start_position = 0;
    r.loop_start = 0;
    r.end_position = 0;
    r.play_position = 0;
    r.pending_loop_start = 0;
    r.pending_loop_end = 0;
    // A node whose order key is silent_clip_order_key gets the built-in silent clip instead of its
    // file.
    const int result = read_and_open_sound(r, mixer, node.order_key == silent_clip_order_key);
    if (result != 0) return result;
    r.state = SoundState::loaded;
    return command_done;
}

int play(Engine& e, host::Mixer& mixer, TreeNode& node, SoundRecord& r, std::int32_t fade_time) {
    r.fade_time = fade_time;
    switch (r.state) {
    case SoundState::unloaded: {
        // An unloaded record with no file name has nothing to play, and the command completes
        // quietly.
        if (r.file_name.empty()) return command_done;
        r.start_position = 0;
        r.play_position = 0;
        reset_decoder_fields(r);
        release_sound_buffers(r, mixer);
        release_sound_file(r);
        const int result = read_and_open_sound(r, mixer, node.order_key == silent_clip_order_key);
        if (result != 0) return result;
        return start_playback(e, mixer, node, r, sound_error::play_from_unloaded);
    }
    case SoundState::loaded: return start_playback(e, mixer, node, r, sound_error::play_from_loaded);
    // While a fade is running, the change is measured from the previous target; once the sound is
    // playing, from the current volume.
    case SoundState::fading: restart_fade(e, r, r.target_volume - r.previous_target); return command_done;
    case SoundState::playing: restart_fade(e, r, r.target_volume - r.volume); return command_done;
    case SoundState::fading_out:
        // Stopped now; the command runs again next round and starts the sound afresh.
        std::swap(r.fade_start_volume, r.target_volume);
        stop_sound(r, mixer, true);
        return command_not_yet;
    }
    return command_done;
}

void fade_out(Engine& e, SoundRecord& r, std::int32_t fade_time) {
    r.fade_time = fade_time;
    std::int32_t from = 0;
    // The fade size comes from the fade's target while fading and from the current volume
    // otherwise; loaded or unloaded records are left alone.
    if (r.state == SoundState::fading) {
        from = r.previous_target;
    } else if (r.state == SoundState::playing || r.state == SoundState::fading_out) {
        from = r.volume;
    } else {
        return;
    }
    r.fade_start_volume = r.volume;
    r.fade_start_time = now_ms(e);
    r.target_volume = 0;
    // Example: from 256 over 500 ms gives -524.
    r.fade_speed = fade_time != 0 ? -from * 1024 / fade_time : -from * 1024;
    r.fade_done = 0;
    r.state = SoundState::fading_out;
}

// Positions in ms that must lie within the sound; anything else becomes 0.
std::int32_t within_length(const SoundRecord& r, std::int32_t ms) { return ms < r.total_length ? ms : 0; }

}  // namespace

int effective_volume(const TreeNode& node) {
    const SoundRecord* r = sound_record(const_cast<TreeNode*>(&node));
    // A node without a sound record counts its own volume as full.
    return effective_volume_with(node, r != nullptr ? r->volume : 256);
}

void apply_volume(host::Mixer& mixer, TreeNode& node) {
    if (const SoundRecord* r = sound_record(&node)) set_buffer_volume(mixer, *r, effective_volume(node));
    for (TreeNode* c = node.first_child; c != nullptr; c = c->next) apply_volume(mixer, *c);
}

void advance_play_position(SoundRecord& r, std::uint32_t play_cursor) {
    const auto last = static_cast<std::uint32_t>(r.last_play_cursor);
    // Handles one wrap of the circular buffer between readings. Example: buffer 352800, last
    // 350000, cursor 2000 gives 2000+352800-350000 = 4800 bytes.
    const std::uint32_t played = play_cursor >= last ? play_cursor - last : play_cursor + r.buffer_bytes - last;
    r.play_position += played;
    r.last_play_cursor = static_cast<std::int32_t>(play_cursor);
}

void stop_sound(SoundRecord& r, host::Mixer& mixer, bool release_file) {
    // Silenced first, so the device plays nothing while the buffer is released.
    if (r.buffer != 0) mixer.set_volume(r.buffer, host::Mixer::silence_db);
    release_sound_buffers(r, mixer);
    if (release_file) release_sound_file(r);
    r.state = SoundState::unloaded;
    r.paused = false;
    r.pause_time = 0;
    r.last_play_cursor = 0;
}

// Pauses the node before its children and stops at the first error, leaving later nodes unpaused.
int pause_tree(Engine& e, host::Mixer& mixer, TreeNode& node) {
    if (SoundRecord* r = sound_record(&node)) {
        const int result = pause_one(e, mixer, *r);
        if (result != 0) return result;
    }
    for (TreeNode* c = node.first_child; c != nullptr; c = c->next) {
        const int result = pause_tree(e, mixer, *c);
        if (result != 0) return result;
    }
    return 0;
}

// may_resume checks the ancestors, so children under a folder that is still paused or disabled
// stay paused.
int resume_tree(Engine& e, host::Mixer& mixer, TreeNode& node) {
    if (SoundRecord* r = sound_record(&node)) {
        const int result = resume_one(mixer, node, *r);
        if (result != 0) return result;
    }
    for (TreeNode* c = node.first_child; c != nullptr; c = c->next) {
        const int result = resume_tree(e, mixer, *c);
        if (result != 0) return result;
    }
    return 0;
}

int run_sound_command(Engine& e, host::Mixer& mixer, SoundCommand& c) {
    TreeNode& node = *c.node;
    // Assumes the node carries a sound record; run_queued_commands checks this before calling.
    SoundRecord& r = *sound_record(c.node);
    // Taken before dispatch; the settings below only reach a record that is not unloaded.
    const bool loaded = r.state != SoundState::unloaded;
    switch (c.code) {
    case SoundCode::load: return load(mixer, node, r, c);
    case SoundCode::play: return play(e, mixer, node, r, c.value);
    case SoundCode::pause: {
        // Stored before walking the tree, so may_resume already sees the new flag. A value of 1
        // pauses; any other value resumes.
        r.pause_flag = static_cast<std::uint8_t>(c.value);
        const int result = c.value == 1 ? pause_tree(e, mixer, node) : resume_tree(e, mixer, node);
        return result != 0 ? result : command_done;
    }
    case SoundCode::fade_out: fade_out(e, r, c.value); return command_done;
    case SoundCode::volume_now:
        // Sets the volume at once with no fade and updates the device volume of this node and
        // every node below it.
        r.volume = r.target_volume = r.previous_target = c.value;
        apply_volume(mixer, node);
        return command_done;
    case SoundCode::target_volume:
        // Only stored; the next play or fade uses it.
        r.previous_target = r.target_volume;
        r.target_volume = c.value;
        return command_done;
    case SoundCode::loop_count:
        if (loaded) r.decoder_loop_count = c.value;
        return command_done;
    case SoundCode::end_position:
        // An end point past the sound's length becomes its length.
        if (loaded) r.end_position = static_cast<std::int32_t>(std::min<std::int64_t>(c.value, r.total_length));
        return command_done;
    case SoundCode::start_position:
        if (loaded) r.start_position = within_length(r, c.value);
        return command_done;
    case SoundCode::loop_start:
        if (loaded) r.loop_start = within_length(r, c.value);
        return command_done;
    case SoundCode::pan:
        r.pan = c.value;
        if (loaded) apply_pan(mixer, r);
        return command_done;
    case SoundCode::frequency:
        r.frequency = c.value;
        if (loaded) apply_frequency(mixer, r);
        return command_done;
    // Does nothing but complete, so waiting on it waits for every command queued before it.
    case SoundCode::barrier: return command_done;
    case SoundCode::unload:
        // With the name cleared, a later play of the unloaded record does nothing.
        r.file_name.clear();
        if (loaded) stop_sound(r, mixer, true);
        return command_done;
    }
    return command_done;
}

}  // namespace nv
