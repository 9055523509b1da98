// Sound commands run from scripts: what sound_set does before the sound thread sees anything,
// what sound_query stores, and whole games played headless with their mix captured.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "audio/sound_record.h"
#include "audio/wav_image.h"
#include "support/run_program.h"
#include "support/script_run.h"

namespace nv {
namespace {

using test::quoted;
using test::run_program;
using test::ScriptRun;

// A one-channel 16-bit WAV at 1000 Hz holding a 500-frame ramp. It is returned as text so it can
// sit in the list of game files given to ScriptRun.
std::string tone_wav() {
    const auto bytes = test::pcm_wav(1, 1000, 16, test::ramp16(500));
    return std::string(bytes.begin(), bytes.end());
}

// Without a sound thread every command stays in the queue, so the queue shows what each
// sound_set asked for.
TEST(SoundScript, AFileThatIsNotFoundChangesNothingElse) {
    // The "bgm" request names a file no game file provides, while "se" names one that maps to
    // tone.wav. Both requests carry the same settings, so any difference in what they leave behind
    // comes only from the file lookup.
    ScriptRun run(
        "global int pushed_missing, pushed_found\n"
        "*SYSTEM_START\n"
        "sound_set \"bgm\", file=\"nothing\", volume=10, loops=3, pan=0, play=1\n"
        "sound_set \"se\", file=\"tone\", volume=10, loops=3, pan=0, play=1\n"
        "end_engine\n",
        5, {}, {{"tone.wav", tone_wav()}});
    ASSERT_TRUE(run.compiled()) << run.compile_error();
    ASSERT_FALSE(run.failed()) << run.error();
    Engine& e = run.engine();
    // The queue checks below only describe sound_set when sound is enabled in the configuration.
    ASSERT_TRUE(e.config.sound_enabled);
    TreeNode* bgm = find_node(*e.trees.sounds, "S0/bgm", NodeKind::leaf);
    TreeNode* se = find_node(*e.trees.sounds, "S0/se", NodeKind::leaf);
    ASSERT_NE(bgm, nullptr) << "the object is made before the file is looked for";
    ASSERT_NE(se, nullptr);
    // The missing file leaves the loop count unset and the format none, even though loops=3 was
    // given.
    EXPECT_EQ(sound_record(bgm)->stop_after_count, 0);
    EXPECT_EQ(sound_record(bgm)->format, SoundFormat::none);
    // The found file keeps loops=3 as its stop count, and its format comes from the .wav file.
    EXPECT_EQ(sound_record(se)->stop_after_count, 3);
    EXPECT_EQ(sound_record(se)->format, SoundFormat::wav);
    std::vector<SoundCode> codes;
    // Walks the ring from read_index up to write_index, wrapping modulo sound_queue_size. Every
    // entry belongs to "se", so "bgm" queued nothing at all.
    for (int i = e.sound.read_index; i != e.sound.write_index; i = (i + 1) % sound_queue_size) {
        EXPECT_EQ(e.sound.queue[static_cast<std::size_t>(i)].node, se);
        codes.push_back(e.sound.queue[static_cast<std::size_t>(i)].code);
    }
    // The script gives volume, loops, pan, play, but the queue holds load, loop_count, pan,
    // target_volume, play. The codes follow a fixed order, not the order of the parameters.
    EXPECT_EQ(codes, (std::vector<SoundCode>{SoundCode::load, SoundCode::loop_count, SoundCode::pan,
                                             SoundCode::target_volume, SoundCode::play}));
    // Only the load entry carries the file name, and it has gained the ".wav" extension.
    EXPECT_EQ(e.sound.queue[static_cast<std::size_t>(e.sound.read_index)].file_name, "tone.wav");
}

// "se" is created with loops=2 and disabled. The trailing slash in "music/" makes a folder instead
// of a leaf.
TEST(SoundScript, QueriesAndTheSoundFolder) {
    ScriptRun run(
        "global int last_wins, first_wins, missing\n"
        "global str missing_name = \"x\", folder\n"
        "*SYSTEM_START\n"
        "sound_set \"se\", file=\"tone\", loops=2, enable=0\n"
        "sound_set \"music/\"\n"
        "sound_query \"se\", loops=1, format=1, dest=last_wins\n"
        "sound_query \"se\", enabled=1, loops=1, dest=first_wins\n"
        "sound_query \"gone\", loops=1, dest=missing\n"
        "sound_query \"gone\", file_name=1, dest=missing_name\n"
        "folder = sound_folder\n"
        "end_engine\n",
        5, {}, {{"tone.wav", tone_wav()}});
    ASSERT_TRUE(run.compiled()) << run.compile_error();
    ASSERT_FALSE(run.failed()) << run.error();
    // Asking for both format and loops stores both into one variable, so the value written last,
    // the loop count 2, is what remains.
    EXPECT_EQ(run.integer("last_wins"), 2) << "format is stored first, then the loop count";
    // When enabled is asked, the result is the enable flag (0) instead of the loop count 2.
    EXPECT_EQ(run.integer("first_wins"), 0) << "the enable flag answers before the rest";
    EXPECT_EQ(run.integer("missing"), 0);
    // A query on an object that does not exist overwrites the initial "x" with an empty string.
    EXPECT_EQ(run.text("missing_name"), "");
    EXPECT_EQ(run.text("folder"), "S0");
    EXPECT_NE(find_node(*run.engine().trees.sounds, "S0/music", NodeKind::folder), nullptr);
}

TEST(SoundScript, AFileForAFolderPathIsAnError) {
    // A path ending in a slash names a folder, and a folder cannot take a file.
    ScriptRun run("*SYSTEM_START\nsound_set \"music/\", file=\"tone\"\nend_engine\n", 5, {}, {{"tone.wav", tone_wav()}});
    ASSERT_TRUE(run.compiled()) << run.compile_error();
    EXPECT_EQ(run.error_number(), 101292u);
}

// The RMS of the mix in windows of 50 ms.
std::vector<double> rms_windows(const std::string& wav_path, double& seconds) {
    // Assumes a 44-byte header followed by 16-bit stereo frames (4 bytes each) at 44100 Hz.
    std::ifstream in(wav_path, std::ios::binary);
    const std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<double> out;
    seconds = 0;
    // A file shorter than a header yields no windows and zero seconds.
    if (file.size() < 44) return out;
    // For example, a 100000-byte file holds (100000 − 44) / 4 = 24989 frames, about 0.567 s, which
    // makes 11 whole windows; the partial window at the end is dropped.
    const std::size_t frames = (file.size() - 44) / 4;
    seconds = static_cast<double>(frames) / 44100.0;
    // 2205 frames is 50 ms at 44100 Hz.
    const std::size_t window = 2205;
    for (std::size_t start = 0; start + window <= frames; start += window) {
        double sum = 0;
        for (std::size_t f = start; f < start + window; ++f) {
            std::int16_t lr[2];
            std::memcpy(lr, file.data() + 44 + f * 4, 4);
            sum += static_cast<double>(lr[0]) * lr[0] + static_cast<double>(lr[1]) * lr[1];
        }
        // Both channels count as samples, so the divisor is twice the frame count.
        out.push_back(std::sqrt(sum / (2.0 * window)));
    }
    return out;
}

// A tone fades in over 500 ms, plays, and fades out over 1000 ms; the engine ends 1.5 s later.
TEST(SoundScript, HeadlessGamesPlayFadesIntoTheCapturedMix) {
    // The test needs sox to make the tone and oggenc to encode the ogg case.
    if (run_program("command -v sox && command -v oggenc").status != 0) {
        GTEST_SKIP() << "sox or oggenc is not installed (apt-get install sox vorbis-tools)";
    }
    // Both cases make a 4-second 440 Hz sine at half amplitude. They differ in container, rate and
    // channel count, yet the same mix is expected from each.
    const struct {
        const char* name;
        const char* make;  // shell command making the sound file in the game folder
    } cases[] = {
        {"ogg", "sox -n -r 44100 -c 2 -b 16 t.wav synth 4 sine 440 vol 0.5 && oggenc -Q -q 4 -o tone.ogg t.wav && rm t.wav"},
        {"wav", "sox -n -r 22050 -c 1 -b 16 tone.wav synth 4 sine 440 vol 0.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string game = test::make_temp_folder(std::string("sound-") + c.name);
        const auto made = run_program("cd " + quoted(game) + " && " + c.make);
        ASSERT_EQ(made.status, 0) << made.output;
        // The timeline: the fade-in runs from 0 to 0.5 s, the fade-out starts at 1.5 s and ends at
        // 2.5 s, and end_engine comes at 3.0 s.
        std::ofstream(game + "main.nvs") << "*SYSTEM_START\n"
                                            "sound_set \"bgm\", file=\"tone\", fade=500, play=1\n"
                                            "wait ms=1500\n"
                                            "sound_set \"bgm\", fade=1000, play=0\n"
                                            "wait ms=1500\n"
                                            "end_engine\n";
        const auto r = run_program(quoted(NERIVO_EXE) + " --headless --audio-out " + quoted(game + "mix.wav") + " " +
                                   quoted(game));
        ASSERT_EQ(r.status, 0) << r.output;
        double seconds = 0;
        const std::vector<double> rms = rms_windows(game + "mix.wav", seconds);
        // The two waits add up to 3 s, so the captured length must land just above that.
        EXPECT_GT(seconds, 3.0);
        EXPECT_LT(seconds, 3.3);

        // The onset is the first window with audible level, and it must fall within the first 200
        // ms.
        std::size_t onset = 0;
        while (onset < rms.size() && rms[onset] < 1.0) ++onset;
        ASSERT_LT(onset, 4u) << "the sound starts with the game";
        // A sine at amplitude 0.5 × 32767 has an RMS of its peak / √2 ≈ 11585.
        const double full = 0.5 * 32767 / std::sqrt(2.0);
        // Twenty windows per second, truncated: at(0.2) reads rms[onset + 4].
        const auto at = [&](double s) { return rms[onset + static_cast<std::size_t>(s * 20)]; };
        // Makes sure every window read below exists, up to and past onset + 53 (2.65 s).
        ASSERT_GT(rms.size(), onset + 56);
        // The fade-in may never drop by more than 1.0 from one window to the next.
        for (double s = 0.05; s < 0.45; s += 0.05) EXPECT_LE(at(s), at(s + 0.05) + 1.0) << "fading in at " << s;
        EXPECT_GT(at(0.2), 0.05 * full);
        EXPECT_LT(at(0.2), 0.8 * full);
        // Between the end of the fade-in and the fade-out command, the level stays within 3% of
        // full.
        for (double s = 0.6; s < 1.45; s += 0.05) EXPECT_NEAR(at(s), full, 0.03 * full) << "full at " << s;
        for (double s = 1.6; s < 2.45; s += 0.05) EXPECT_GE(at(s), at(s + 0.05) - 1.0) << "fading out at " << s;
        EXPECT_GT(at(1.9), 0.05 * full);
        EXPECT_LT(at(1.9), 0.8 * full);
        // From 2.65 s, after the fade-out has ended at 2.5 s, every window must be silent.
        for (std::size_t i = onset + 53; i < rms.size(); ++i) EXPECT_LT(rms[i], 1.0) << "silent after the fade, window " << i;

        // Sound rounds fall at fixed virtual times: a second run mixes the same samples.
        const auto again = run_program(quoted(NERIVO_EXE) + " --headless --audio-out " + quoted(game + "mix2.wav") +
                                       " " + quoted(game));
        ASSERT_EQ(again.status, 0) << again.output;
        // cmp exits 0 only when the two mixes are identical byte for byte.
        EXPECT_EQ(run_program("cmp " + quoted(game + "mix.wav") + " " + quoted(game + "mix2.wav")).status, 0);
    }
}

// An error on the sound thread is shown in its own box and ends the engine.
TEST(SoundScript, SoundThreadErrorsEndTheGameWithTheirText) {
    const std::string game = test::make_temp_folder("sound-error");
    // The file starts with the Ogg page tag, but the rest cannot be decoded.
    std::ofstream(game + "bad.ogg") << "OggS but nothing a decoder could use";
    std::ofstream(game + "main.nvs") << "*SYSTEM_START\n"
                                        "sound_set \"bgm\", file=\"bad\", play=1\n"
                                        "wait ms=5000\n"
                                        "end_engine\n";
    const auto r = run_program(quoted(NERIVO_EXE) + " --headless " + quoted(game));
    // The error shows up in the output under the debug box title, with its number and text.
    EXPECT_NE(r.output.find("DEBUG Message"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("エラー番号：1030\n\noggファイルとして正しく認識できませんでした。"), std::string::npos)
        << r.output;
}

}  // namespace
}  // namespace nv
