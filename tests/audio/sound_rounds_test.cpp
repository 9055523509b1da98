// The sound thread's rounds run one at a time on the virtual clock: commands, fades, passes
// and stop-after counts, restarts during a fade-out, folders that silence what is below them.
#include <gtest/gtest.h>

#include <mutex>

#include "audio/sound_record.h"
#include "audio/sound_system.h"
#include "audio/wav_image.h"
#include "engine/subsystems.h"
#include "support/test_engine.h"

namespace nv {
namespace {

// A mono 16-bit WAV at 1000 Hz whose samples are never 0: a second is 2000 bytes.
std::vector<std::uint8_t> tone_wav(int ms) { return test::pcm_wav(1, 1000, 16, test::ramp16(ms)); }

// Two files are handed over as a compiler would hand them: long.wav lasts 2000 ms (4000 bytes) and
// short.wav lasts 500 ms (1000 bytes).
class SoundRounds : public ::testing::Test {
protected:
    SoundRounds() {
        create_sound_tree(e);
        e.storage.handed_files.push_back({"long.wav", tone_wav(2000)});
        e.storage.handed_files.push_back({"short.wav", tone_wav(500)});
    }

    // The node is made under the engine lock, as rounds run under it. A folder's record gets no
    // format, and a sound's record is marked as WAV.
    TreeNode& add(const std::string& path, bool folder = false) {
        std::lock_guard<std::mutex> guard(e.engine_lock);
        TreeNode* node = create_node(*e.trees.sounds, path, 1, folder);
        SoundRecord& r = attach_sound_record(*node);
        if (!folder) r.format = SoundFormat::wav;
        return *node;
    }

    // This assumes the node has a record, which add always attaches.
    static SoundRecord& record(TreeNode& node) { return *sound_record(&node); }

    // A negative result means the queue refused the command, so the test stops there.
    void push(TreeNode& node, SoundCode code, std::int32_t value = 0, const std::string& file = {}) {
        ASSERT_GE(push_sound_command(e, &node, code, value, file), 0);
    }

    // Lets `ms` of device time pass, then runs one round.
    void round(std::uint32_t ms = 20) {
        // Device time passes first, so the round sees the played bytes, as the sound thread would
        // after a wait.
        t.host().sleep_ms(ms);
        std::lock_guard<std::mutex> guard(e.engine_lock);
        ASSERT_EQ(run_sound_round(e), 0);
    }

    void rounds_for(std::uint32_t ms) {
        // Rounds run in 20 ms steps, so a length that is not a multiple of 20 gets one round more.
        // For example, 30 ms gives two rounds, which is 40 ms.
        for (std::uint32_t done = 0; done < ms; done += 20) round(20);
    }

    // Both commands are queued before the one round, which handles them in order.
    void play(TreeNode& node, const std::string& file, std::int32_t fade = 0) {
        push(node, SoundCode::load, 0, file);
        push(node, SoundCode::play, fade);
        round();
    }

    // The queue is empty when the read and write indexes meet.
    bool queue_empty() { return e.sound.read_index == e.sound.write_index; }

    // Device volumes are in hundredths of a decibel: 0 is full, −1204 is half and −10000 is
    // silence.
    int device_volume(const SoundRecord& r) {
        int db = 1;
        EXPECT_TRUE(t.host().mixer()->volume(r.buffer, db));
        return db;
    }

    test::TestEngine t;
    Engine& e = t.engine();
};

TEST_F(SoundRounds, StopAfterTwoPassesStopsAtTheSecondEndPoint) {
    TreeNode& s = add("S0/se");
    SoundRecord& r = record(s);
    r.stop_after_count = 2;  // as sound_set's loop count sets it beside the decoder's count
    push(s, SoundCode::load, 0, "short.wav");
    push(s, SoundCode::loop_count, 2);
    push(s, SoundCode::play, 0);
    round();
    // A play with a fade of 0 still starts in the fading state.
    ASSERT_EQ(r.state, SoundState::fading);
    rounds_for(600);
    EXPECT_EQ(r.passes, 1);
    EXPECT_NE(r.state, SoundState::unloaded);
    rounds_for(360);  // 980 ms after the start
    EXPECT_NE(r.state, SoundState::unloaded) << "the second pass ends at 1000 ms";
    rounds_for(60);
    EXPECT_EQ(r.state, SoundState::unloaded);
    EXPECT_EQ(r.passes, 0);
    EXPECT_EQ(r.stop_after_count, 0);
    EXPECT_EQ(r.buffer, 0u);
    EXPECT_FALSE(r.holds_file_data);
}

TEST_F(SoundRounds, PositionFollowsTheStartAndWrapsToTheLoopStart) {
    TreeNode& s = add("S0/bgm");
    SoundRecord& r = record(s);
    push(s, SoundCode::load, 0, "long.wav");
    push(s, SoundCode::start_position, 500);
    push(s, SoundCode::loop_start, 1500);
    push(s, SoundCode::play, 0);
    round();
    rounds_for(1000);  // 1500 ms into the file
    // play_position is in bytes at 2000 bytes a second. The start at 500 ms plus about 1000 ms of
    // rounds gives about 1500.
    EXPECT_NEAR(1000 * r.play_position / r.bytes_per_second, 1500, 40);
    rounds_for(600);   // past the end at 2000 ms: the pass starts again at 1500 ms
    EXPECT_EQ(r.passes, 1);
    EXPECT_NEAR(1000 * r.play_position / r.bytes_per_second, 1600, 40);
}

TEST_F(SoundRounds, PlayDuringAFadeOutRestartsFromTheBeginning) {
    TreeNode& s = add("S0/bgm");
    SoundRecord& r = record(s);
    play(s, "long.wav");
    rounds_for(700);
    push(s, SoundCode::fade_out, 1000);
    round();
    ASSERT_EQ(r.state, SoundState::fading_out);
    const int fading_volume = r.volume;
    push(s, SoundCode::play, 0);
    round();
    // The restart first stops the fading sound and leaves the play command queued.
    EXPECT_EQ(r.state, SoundState::unloaded) << "stopped first";
    EXPECT_FALSE(queue_empty()) << "the play command waits for the next round";
    round();
    EXPECT_TRUE(queue_empty());
    EXPECT_NE(r.state, SoundState::unloaded);
    EXPECT_LT(1000 * r.play_position / r.bytes_per_second, 40) << "from the beginning";
    EXPECT_EQ(r.target_volume, fading_volume) << "the fade-in goes back to where the fade-out began";
}

TEST_F(SoundRounds, FadesMoveTheVolumeToTheTargetThenStop) {
    TreeNode& s = add("S0/bgm");
    SoundRecord& r = record(s);
    play(s, "long.wav", 400);
    EXPECT_EQ(r.state, SoundState::fading);
    rounds_for(200);
    // A linear 400 ms fade from 0 to 256 is near 141 after about 220 ms, so the bounds allow for
    // where the rounds fall.
    EXPECT_GT(r.volume, 100);
    EXPECT_LT(r.volume, 160);
    rounds_for(220);
    EXPECT_EQ(r.state, SoundState::playing);
    EXPECT_EQ(r.volume, 256);
    EXPECT_EQ(device_volume(r), 0);
    push(s, SoundCode::fade_out, 200);
    rounds_for(100);
    EXPECT_GT(r.volume, 80);
    EXPECT_LT(r.volume, 200);
    rounds_for(140);  // the last step of the fade truncates to 1, so one more round
    EXPECT_EQ(r.state, SoundState::unloaded);
    EXPECT_EQ(r.volume, 256) << "ready for the next play";
}

TEST_F(SoundRounds, DisablingAFolderSilencesEverySoundBelowIt) {
    TreeNode& folder = add("S0/music", true);
    TreeNode& a = add("S0/music/a");
    TreeNode& b = add("S0/music/b");
    play(a, "long.wav");
    play(b, "long.wav");
    round();
    ASSERT_EQ(device_volume(record(a)), 0);
    record(folder).enable_flag = 0;
    // Only a command on the folder makes the round apply the cleared flag to the sounds below it.
    push(folder, SoundCode::volume_now, record(folder).volume);
    round();
    EXPECT_EQ(device_volume(record(a)), -10000);
    EXPECT_EQ(device_volume(record(b)), -10000);

    // A sound paused under a disabled folder stays paused when it is resumed.
    push(a, SoundCode::pause, 1);
    round();
    // While the folder is disabled, a pause releases the sound's buffer, and the resume leaves it
    // released.
    EXPECT_EQ(record(a).buffer, 0u);
    push(a, SoundCode::pause, 0);
    round();
    EXPECT_EQ(record(a).buffer, 0u);
    EXPECT_TRUE(record(a).paused);

    record(folder).enable_flag = 1;
    // The folder's volume of 128 applies to both children, and the pause 0 on the folder brings
    // back the buffer that a lost.
    push(folder, SoundCode::volume_now, 128);
    push(folder, SoundCode::pause, 0);
    round();
    ASSERT_NE(record(a).buffer, 0u);
    EXPECT_EQ(device_volume(record(a)), -1204) << "half the folder's volume";
    EXPECT_EQ(device_volume(record(b)), -1204);
}

TEST_F(SoundRounds, PausedEngineHoldsPositionsAndFades) {
    TreeNode& s = add("S0/bgm");
    SoundRecord& r = record(s);
    play(s, "long.wav", 400);
    rounds_for(200);
    const int volume = r.volume;
    e.paused = true;
    // While the engine is paused, buffers are released and positions stay fixed over the rounds
    // that follow.
    round();
    const std::int64_t position = r.play_position;
    EXPECT_EQ(r.buffer, 0u);
    rounds_for(1000);
    EXPECT_EQ(r.play_position, position);
    e.paused = false;
    round();
    ASSERT_NE(r.buffer, 0u);
    EXPECT_NEAR(r.volume, volume, 16) << "the fade goes on where it stopped";
    EXPECT_EQ(r.state, SoundState::fading);
}

TEST_F(SoundRounds, FullQueueDropsTheNewCommand) {
    e.errors.shown = true;  // keeps the report off the terminal
    TreeNode& s = add("S0/bgm");
    // One slot less than the queue size fills it, since equal read and write indexes mean empty.
    // The next push then fails.
    for (int i = 0; i < sound_queue_size - 1; ++i) ASSERT_GE(push_sound_command(e, &s, SoundCode::barrier, 0), 0);
    EXPECT_EQ(push_sound_command(e, &s, SoundCode::barrier, 0), -1);
    EXPECT_EQ(e.errors.last_number, 110200u);
    EXPECT_FALSE(e.quit_request);
    round();
    EXPECT_TRUE(queue_empty());
}

TEST_F(SoundRounds, CommandsForDeletedObjectsAreSkipped) {
    TreeNode& folder = add("S0/music", true);
    TreeNode& a = add("S0/music/a");
    // The returned index is the command's slot in the queue, which is checked once the round has
    // run.
    const int index = push_sound_command(e, &a, SoundCode::load, 0, "long.wav");
    {
        std::lock_guard<std::mutex> guard(e.engine_lock);
        // Deleting the folder also deletes a below it, so its queued load is marked done without
        // making a buffer.
        delete_sound_node(e, folder);
    }
    round();
    EXPECT_TRUE(e.sound.queue[static_cast<std::size_t>(index)].done);
    EXPECT_EQ(t.host().mixer()->buffer_count(), 0u);
}

}  // namespace
}  // namespace nv
