// The sound system's shared state: the command queue between the script side and the sound
// thread, and the thread itself.
//
// Script commands never touch the sound device. They put commands into a ring of 1024 entries
// that the sound thread executes, and wait for the ones whose result the script needs. The
// queue, every sound record and the sound tree are guarded by the engine lock.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace nv {

struct Engine;
struct TreeNode;
struct SoundRecord;

enum class SoundCode : std::uint8_t {
    load = 1,
    play = 2,            // value: fade-in time in ms
    pause = 3,           // value: 1 pause, 0 resume
    fade_out = 4,        // value: fade time in ms; stops at the end
    volume_now = 5,
    target_volume = 6,
    loop_count = 7,      // decoder loop count
    end_position = 8,    // ms
    start_position = 9,  // ms
    loop_start = 10,     // ms
    pan = 11,
    frequency = 12,
    barrier = 13,
    unload = 14,
};

struct SoundCommand {
    TreeNode* node = nullptr;  // cleared when the node is deleted: the entry is then skipped
    SoundCode code = SoundCode::barrier;
    std::int32_t value = 0;
    std::string file_name;     // for load
    bool done = false;
};

constexpr int sound_queue_size = 1024;

// Error numbers the sound thread raises itself (the decoders have their own).
namespace sound_error {
constexpr int play_from_unloaded = -110;
constexpr int play_from_loaded = -120;
constexpr int tracker_no_buffer = -310;
constexpr int tracker_cursor = -320;
constexpr int refill_no_buffer = -330;
constexpr int refill_cursor = -340;
constexpr int pause_no_buffer = -410;
constexpr int pause_cursor = -420;
constexpr int resume_no_buffer = -430;
constexpr int resume_play = -440;
}  // namespace sound_error

struct SoundSystem {
    SoundSystem();
    ~SoundSystem();
    SoundSystem(const SoundSystem&) = delete;
    SoundSystem& operator=(const SoundSystem&) = delete;

    std::array<SoundCommand, sound_queue_size> queue;
    int read_index = 0;    // the sound thread's
    int write_index = 0;   // the script side's
    bool paused_by_thread = false;  // every sound paused because the engine is paused or inactive
    std::uint32_t last_round_ms = 0;
    bool round_clock_started = false;
    std::string base_folder = "S0";  // relative sound paths start here

    std::thread thread;
    bool thread_ready = false;      // the thread has chosen its first pause (start-up waits for it)
    std::atomic<bool> stop{false};  // ends the thread without a quit request (engine teardown)
};

// The record of a sound object or sound folder; null for a node without one.
SoundRecord* sound_record(TreeNode* node);

// Attaches a fresh record (the defaults of a new sound object) to a node.
SoundRecord& attach_sound_record(TreeNode& node);

// Script side. Pushes a command under the engine lock and gives its queue index, or -1 when the
// queue is full (reported as 110200, not fatal).
int push_sound_command(Engine& e, TreeNode* node, SoundCode code, std::int32_t value,
                       const std::string& file_name = {});
// Waits without holding the lock until the entry is done. Returns at once when the sound thread
// does not run, since nothing would ever complete it.
void wait_for_sound_command(Engine& e, int index);
// Waits until the node's record is unloaded (state 0), under the same rule.
void wait_until_unloaded(Engine& e, TreeNode& node);
// True while the sound thread runs.
bool sound_thread_running(Engine& e);

// Removes a sound node and everything below it from the tree; queued commands for them are
// skipped. The caller holds the engine lock.
void delete_sound_node(Engine& e, TreeNode& node);

// Sound thread side: one round of the thread's work (pause handling, the queued commands, fades,
// position tracking and refills). The caller holds the engine lock. 0, or a negative error
// number that ends the engine.
int run_sound_round(Engine& e);

// The format of the text the sound thread shows for one of its error numbers (positive, given
// to the format as %d), Shift-JIS.
std::string sound_error_text(int number);

// Ends the sound thread and waits for it (engine teardown; shutdown ends it by the quit request).
void stop_sound_thread(Engine& e);

}  // namespace nv
