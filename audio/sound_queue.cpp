// The script side of the sound command queue: pushing commands and waiting for them.
#include <mutex>

#include "audio/sound_record.h"
#include "audio/sound_system.h"
#include "engine/engine.h"
#include "host/host.h"

namespace nv {

SoundRecord* sound_record(TreeNode* node) {
    // Returns null for a null node and for nodes whose record is not a SoundRecord.
    return node != nullptr ? dynamic_cast<SoundRecord*>(node->record.get()) : nullptr;
}

// Replaces any record already hung on the node.
SoundRecord& attach_sound_record(TreeNode& node) {
    auto record = std::make_unique<SoundRecord>();
    SoundRecord& r = *record;
    node.record = std::move(record);
    return r;
}

// A ring in which write_index is the next free slot and a full ring is next == read_index, so one
// slot always stays empty. Returns the slot used, or -1 after reporting 110200 when the command
// was dropped.
int push_sound_command(Engine& e, TreeNode* node, SoundCode code, std::int32_t value,
                       const std::string& file_name) {
    SoundSystem& s = e.sound;
    int index = -1;
    {
        std::lock_guard<std::mutex> guard(e.engine_lock);
        const int next = (s.write_index + 1) % sound_queue_size;
        // A full ring keeps its 1023 pending commands; the new one is dropped.
        if (next != s.read_index) {
            index = s.write_index;
            SoundCommand& c = s.queue[static_cast<std::size_t>(index)];
            c.node = node;
            c.code = code;
            c.value = value;
            c.file_name = file_name;
            // Cleared so that a waiter on this slot waits for this command, not for the one the
            // slot last held.
            c.done = false;
            s.write_index = next;
        }
    }
    // Reported after the lock is released.
    if (index < 0) report_error_plain(110200, false);
    return index;
}

bool sound_thread_running(Engine& e) { return e.sound_thread_state == ThreadCompletion::running; }

namespace {

// Polls `finished` under the engine lock, sleeping 1 ms between looks with the lock released.
template <class Finished>
void wait_for(Engine& e, Finished finished) {
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(e.engine_lock);
            // Also stops waiting once the sound thread no longer runs, since nothing would ever
            // finish the wait.
            if (finished() || !sound_thread_running(e)) return;
        }
        e.host.sleep_ms(1);
    }
}

bool in_subtree(const TreeNode* node, const TreeNode& top) {
    // Walks up from the node; top itself counts as inside.
    for (; node != nullptr; node = node->parent) {
        if (node == &top) return true;
    }
    return false;
}

}  // namespace

void wait_for_sound_command(Engine& e, int index) {
    // A push that was dropped returns -1 and has nothing to wait for.
    if (index < 0) return;
    wait_for(e, [&e, index] { return e.sound.queue[static_cast<std::size_t>(index)].done; });
}

void wait_until_unloaded(Engine& e, TreeNode& node) {
    wait_for(e, [&node] {
        const SoundRecord* r = sound_record(&node);
        // A node without a sound record counts as unloaded.
        return r == nullptr || r->state == SoundState::unloaded;
    });
}

void delete_sound_node(Engine& e, TreeNode& node) {
    for (SoundCommand& c : e.sound.queue) {
        // Queued commands that name this node or anything below it lose their node, so the sound
        // thread completes them without touching the node.
        if (in_subtree(c.node, node)) c.node = nullptr;
    }
    unlink_node(node);
}

}  // namespace nv
