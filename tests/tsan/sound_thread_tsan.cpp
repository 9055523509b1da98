// The sound thread and the script side working on the same queue, records and tree, built with
// ThreadSanitizer: every shared access must be ordered by the engine lock (or be atomic).
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "audio/sound_record.h"
#include "audio/wav_image.h"
#include "engine/subsystems.h"
#include "support/test_engine.h"

namespace nv {
namespace {

TEST(SoundThreadRace, ScriptSideAndSoundThreadShareQueueRecordsAndTree) {
    test::TestEngine t;
    Engine& e = t.engine();
    e.errors.shown = true;
    e.never_pause = false;  // losing the focus pauses every sound
    create_sound_tree(e);
    e.storage.handed_files.push_back({"tone.wav", test::pcm_wav(1, 8000, 16, test::ramp16(4000))});
    ASSERT_TRUE(open_sound_device(e));
    start_sound_thread(e);
    post_initial_sound_requests(e);

    // The main loop's part: frames pass and the window gains and loses the focus.
    std::atomic<bool> done{false};
    std::thread frames([&] {
        for (int frame = 0; !done; ++frame) {
            t.host().sleep_ms(16);
            if (frame % 10 == 0) e.window_active = !e.window_active;
        }
    });

    for (int i = 0; i < 24; ++i) {
        const std::string path = "S0/s" + std::to_string(i % 3);
        TreeNode* node = find_node(*e.trees.sounds, path, NodeKind::leaf);
        if (node == nullptr) {
            std::lock_guard<std::mutex> guard(e.engine_lock);
            node = create_node(*e.trees.sounds, path, 1, false);
            attach_sound_record(*node).format = SoundFormat::wav;
        }
        wait_for_sound_command(e, push_sound_command(e, node, SoundCode::load, 0, "tone.wav"));
        push_sound_command(e, node, SoundCode::loop_count, 2);
        push_sound_command(e, node, SoundCode::target_volume, 200);
        wait_for_sound_command(e, push_sound_command(e, node, SoundCode::play, 30));
        push_sound_command(e, node, SoundCode::pan, 100 + i);
        wait_for_sound_command(e, push_sound_command(e, node, SoundCode::pause, 1));
        wait_for_sound_command(e, push_sound_command(e, node, SoundCode::pause, 0));
        push_sound_command(e, node, SoundCode::fade_out, 20);
        {
            std::lock_guard<std::mutex> guard(e.engine_lock);
            const SoundRecord& r = *sound_record(node);
            EXPECT_GE(r.volume, 0);
            EXPECT_GE(r.play_position, 0);
        }
        t.host().sleep_ms(7);
        if (i % 6 == 5) {
            push_sound_command(e, node, SoundCode::unload, 0);
            wait_until_unloaded(e, *node);
            std::lock_guard<std::mutex> guard(e.engine_lock);
            delete_sound_node(e, *node);
        }
    }
    done = true;
    frames.join();
    e.quit_request = true;
    stop_sound_thread(e);
    EXPECT_EQ(e.sound_thread_state, ThreadCompletion::finished);
    EXPECT_FALSE(e.errors.fatal_reported) << e.errors.last_message;
}

}  // namespace
}  // namespace nv
