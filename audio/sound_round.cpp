// One round of the sound thread: pausing with the engine, the queued commands, fades, position
// tracking and refills.
#include <algorithm>

#include "audio/sound_decoder.h"
#include "audio/sound_objects.h"
#include "engine/engine.h"
#include "host/host.h"

namespace nv {

namespace {

bool is_sounding(const SoundRecord& r) {
    return r.state == SoundState::fading || r.state == SoundState::playing || r.state == SoundState::fading_out;
}

// Pauses every sound while the engine is paused (or, unless it never pauses, while the main
// window is inactive) and resumes them afterwards.
int follow_engine_pause(Engine& e, host::Mixer& mixer) {
    SoundSystem& s = e.sound;
    // paused_by_thread makes the tree pause once when a pause starts and resume once when it ends,
    // however many rounds it lasts.
    const bool pause_wanted = e.paused || (!e.never_pause && !e.window_active);
    if (pause_wanted && !s.paused_by_thread) {
        s.paused_by_thread = true;
        return pause_tree(e, mixer, *e.trees.sounds);
    }
    if (!pause_wanted && s.paused_by_thread) {
        s.paused_by_thread = false;
        return resume_tree(e, mixer, *e.trees.sounds);
    }
    return 0;
}

int run_queued_commands(Engine& e, host::Mixer& mixer) {
    SoundSystem& s = e.sound;
    // Runs commands in queue order. A negative result ends the round with the command left at the
    // head. A result of not yet leaves it there to run again next round, holding back everything
    // behind it.
    while (s.read_index != s.write_index) {
        SoundCommand& c = s.queue[static_cast<std::size_t>(s.read_index)];
        // A command whose node was cleared, or whose node has no sound record, simply completes.
        if (c.node != nullptr && sound_record(c.node) != nullptr) {
            const int result = run_sound_command(e, mixer, c);
            if (result < 0) return result;
            if (result == command_not_yet) return 0;
        }
        c.done = true;
        s.read_index = (s.read_index + 1) % sound_queue_size;
    }
    return 0;
}

void end_fade_out(SoundRecord& r, host::Mixer& mixer) {
    stop_sound(r, mixer, true);
    // Restores full volumes, so the next play of this record fades up to 256.
    r.volume = 256;
    r.fade_start_volume = 0;
    r.target_volume = 256;
    r.previous_target = 256;
}

void step_fade(Engine& e, host::Mixer& mixer, TreeNode& node, SoundRecord& r, std::uint32_t now,
               std::uint32_t since_last_round) {
    if (r.state != SoundState::fading && r.state != SoundState::fading_out) return;
    // A paused fade resumes where it stopped.
    if (r.pause_flag != 0 || e.sound.paused_by_thread || r.paused) {
        // Moving the start time forward by the round's length freezes the fade. Example: 40 ms
        // paused makes it start 40 ms later.
        r.fade_start_time += static_cast<std::int32_t>(since_last_round);
        return;
    }
    // Unsigned subtraction keeps the elapsed time right across a wrap of the ms clock.
    const auto elapsed = static_cast<std::int32_t>(now - static_cast<std::uint32_t>(r.fade_start_time));
    // Example: speed 262 after 500 ms from 0 gives 500*262/1024 = 127.
    std::int64_t volume = static_cast<std::int64_t>(elapsed) * r.fade_speed / 1024 + r.fade_start_volume;
    const bool reached = r.fade_speed >= 0 ? volume >= r.target_volume : volume <= r.target_volume;
    if (reached) volume = r.target_volume;
    r.volume = static_cast<std::int32_t>(volume);
    // Applied to the node and everything below it, since a folder's fade changes its children's
    // volume.
    apply_volume(mixer, node);
    if (!reached) return;
    r.fade_done = 1;
    if (r.state == SoundState::fading) {
        r.state = SoundState::playing;
    } else {
        end_fade_out(r, mixer);
    }
}

int track_position(SoundRecord& r, host::Mixer& mixer) {
    if (r.buffer == 0) return sound_error::tracker_no_buffer;
    std::uint32_t play = 0, write = 0;
    if (!mixer.position(r.buffer, play, write)) return sound_error::tracker_cursor;
    advance_play_position(r, play);
    if (r.bytes_per_second <= 0) return 0;
    const std::int64_t ms = 1000 * r.play_position / r.bytes_per_second;
    // The end and loop start of the pass the decoder already began take precedence over the
    // current settings, and are used once.
    const std::int32_t end = r.pending_loop_end != 0 ? r.pending_loop_end : r.end_position;
    if (ms < end) return 0;
    const std::int32_t loop_start = r.pending_loop_start != 0 ? r.pending_loop_start : r.loop_start;
    // Example: loop start 2000 ms at 176400 bytes per second sets play_position to 352800.
    r.play_position = static_cast<std::int64_t>(loop_start) * r.bytes_per_second / 1000;
    r.pending_loop_start = 0;
    r.pending_loop_end = 0;
    ++r.passes;
    // passes is at least 1 here, so a stop_after_count of 0 never stops the sound.
    if (r.passes == r.stop_after_count) {
        r.passes = 0;
        r.stop_after_count = 0;
        r.play_position = 0;
        stop_sound(r, mixer, true);
    }
    return 0;
}

int refill(SoundRecord& r, host::Mixer& mixer) {
    if (r.buffer == 0) return sound_error::refill_no_buffer;
    std::uint32_t play = 0, write = 0;
    if (!mixer.position(r.buffer, play, write)) return sound_error::refill_cursor;
    const std::uint32_t half = half_buffer_bytes(r);
    // half 1 with the cursor in the first half means the second half has been played out and is
    // due for new data, and likewise the other way round. Each half is refilled once per trip of
    // the cursor.
    if (r.half == 1 && play < half) {
        r.write_offset = static_cast<std::int32_t>(half);
        r.half = 2;
        return fill_half(r, mixer);
    }
    if (r.half == 2 && play >= half) {
        r.write_offset = 0;
        r.half = 1;
        return fill_half(r, mixer);
    }
    return 0;
}

// Fades, then position tracking and refills, for a node and everything below it.
int update_tree(Engine& e, host::Mixer& mixer, TreeNode& node, std::uint32_t now, std::uint32_t since_last_round) {
    if (SoundRecord* r = sound_record(&node)) {
        step_fade(e, mixer, node, *r, now, since_last_round);
        // A sound paused through a folder above it has no buffer until it resumes.
        if (is_sounding(*r) && r->pause_flag == 0 && !e.sound.paused_by_thread && !r->paused) {
            int result = track_position(*r, mixer);
            if (result == 0 && is_sounding(*r)) result = refill(*r, mixer);
            if (result != 0) return result;
        }
    }
    for (TreeNode* c = node.first_child; c != nullptr; c = c->next) {
        const int result = update_tree(e, mixer, *c, now, since_last_round);
        if (result != 0) return result;
    }
    return 0;
}

// Without a sound device the commands only complete; unloading still clears the record.
void complete_commands_without_device(SoundSystem& s) {
    // Drains the whole queue in one go, so waiting script calls return even without a device.
    while (s.read_index != s.write_index) {
        SoundCommand& c = s.queue[static_cast<std::size_t>(s.read_index)];
        if (SoundRecord* r = c.node != nullptr ? sound_record(c.node) : nullptr) {
            if (c.code == SoundCode::unload) {
                r->file_name.clear();
                r->state = SoundState::unloaded;
            }
        }
        c.done = true;
        s.read_index = (s.read_index + 1) % sound_queue_size;
    }
}

}  // namespace

int run_sound_round(Engine& e) {
    SoundSystem& s = e.sound;
    host::Mixer* mixer = e.host.mixer();
    if (!e.trees.sounds) return 0;
    if (mixer == nullptr) {
        complete_commands_without_device(s);
        return 0;
    }
    const std::uint32_t now = e.host.now_ms();
    // 0 on the first round, so nothing paused yet gets shifted. Unsigned subtraction survives a
    // wrap of the clock.
    const std::uint32_t since_last_round = s.round_clock_started ? now - s.last_round_ms : 0;
    s.last_round_ms = now;
    s.round_clock_started = true;

    // Order matters: engine pause first, then commands, then fades and refills. The first error
    // ends the round.
    int result = follow_engine_pause(e, *mixer);
    if (result == 0) result = run_queued_commands(e, *mixer);
    if (result == 0) result = update_tree(e, *mixer, *e.trees.sounds, now, since_last_round);
    return result;
}

}  // namespace nv
