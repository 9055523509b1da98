// The sound subsystem's start-up and shutdown, and the sound thread.
#include "audio/sound_system.h"

#include <chrono>
#include <mutex>

#include "audio/sound_decoder.h"
#include "audio/sound_record.h"
#include "engine/engine.h"
#include "engine/error_texts.h"
#include "engine/subsystems.h"
#include "host/host.h"

namespace nv {

namespace {

constexpr std::uint32_t busy_round_ms = 3;   // while commands wait
constexpr std::uint32_t idle_round_ms = 20;

void release_tree(TreeNode& node, host::Mixer* mixer) {
    if (SoundRecord* r = sound_record(&node)) {
        if (mixer != nullptr) release_sound_buffers(*r, *mixer);
        release_sound_file(*r);
    }
    for (TreeNode* c = node.first_child; c != nullptr; c = c->next) release_tree(*c, mixer);
}

void show_sound_error(int error) {
    const int number = -error;
    message_box_v(sjis(u8"DEBUG Message"), sound_error_text(number), {FormatArg(number)});
}

void run_sound_thread(Engine& e) {
    int error = 0;
    for (;;) {
        bool busy = false;
        {
            std::lock_guard<std::mutex> guard(e.engine_lock);
            busy = e.sound.read_index != e.sound.write_index;
            e.sound.thread_ready = true;
        }
        e.host.sound_thread_wait(busy ? busy_round_ms : idle_round_ms);
        {
            std::lock_guard<std::mutex> guard(e.engine_lock);
            if (e.trees.sounds) error = run_sound_round(e);
        }
        if (error != 0) {
            show_sound_error(error);
            issue_quit_request();
            break;
        }
        if (e.quit_request || e.sound.stop) break;
    }
    // A last moment for the device before the buffers go, on the host's clock: a virtual clock
    // (no device) passes it at once, and the engine lock stays free meanwhile.
    e.host.sound_thread_wait(idle_round_ms);
    {
        std::lock_guard<std::mutex> guard(e.engine_lock);
        if (e.trees.sounds) release_tree(*e.trees.sounds, e.host.mixer());
        e.sound_thread_state = ThreadCompletion::finished;
    }
    e.host.sound_thread_ended();
}

}  // namespace

SoundSystem::SoundSystem() = default;

SoundSystem::~SoundSystem() {
    // The engine stops the thread before it goes; this only guards against a thread left behind.
    stop = true;
    if (thread.joinable()) thread.join();
}

void create_sound_tree(Engine& e) {
    e.trees.sounds = std::make_unique<TreeNode>();
    e.trees.sounds->is_folder = true;
    attach_sound_record(*e.trees.sounds);
    if (TreeNode* top = create_node(*e.trees.sounds, "S0", 1, true)) attach_sound_record(*top);
}

bool open_sound_device(Engine& e) { return e.host.open_sound_device(); }

void start_sound_thread(Engine& e) {
    {
        std::lock_guard<std::mutex> guard(e.engine_lock);
        e.sound_thread_state = ThreadCompletion::running;
    }
    e.host.sound_thread_starting();
    e.sound.thread = std::thread([&e] { run_sound_thread(e); });
    // Commands pushed before the thread has chosen the length of its first pause would change
    // that choice from run to run; a virtual clock must see the same rounds every time.
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(e.engine_lock);
            if (e.sound.thread_ready) break;
        }
        std::this_thread::yield();
    }
}

// The object that keeps the device busy with a looping, nearly silent clip.
void post_initial_sound_requests(Engine& e) {
    TreeNode* node = nullptr;
    {
        std::lock_guard<std::mutex> guard(e.engine_lock);
        node = create_node(*e.trees.sounds, "S0/ROOT", silent_clip_order_key, false);
        if (node == nullptr) return;
        attach_sound_record(*node).format = SoundFormat::wav;
    }
    push_sound_command(e, node, SoundCode::volume_now, 2);
    wait_for_sound_command(e, push_sound_command(e, node, SoundCode::load, 0, ""));
    wait_for_sound_command(e, push_sound_command(e, node, SoundCode::play, 0));
}

void stop_sound_thread(Engine& e) {
    if (!e.sound.thread.joinable()) return;
    e.sound.stop = true;
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(e.engine_lock);
            if (e.sound_thread_state != ThreadCompletion::running) break;
        }
        e.host.sleep_ms(1);  // a virtual clock runs the thread's next round
    }
    e.sound.thread.join();
}

void release_sound(Engine& e) {
    stop_sound_thread(e);
    if (e.config.sound_enabled) e.host.close_sound_device();
}

}  // namespace nv
