// Movies: where a video lands in the window, its volume in both players' units, the MPEG kind
// of a file, the video and Flash commands run from scripts, and a short clip made by ffmpeg
// played headless to its end with its pictures and sound captured.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "audio/movie_geometry.h"
#include "audio/sound_units.h"
#include "audio/video_playback.h"
#include "engine/engine.h"
#include "host/headless/png_writer.h"
#include "host/host.h"
#include "support/run_program.h"
#include "support/script_run.h"

namespace nv {
namespace {

namespace fs = std::filesystem;
using test::quoted;
using test::run_program;
using test::ScriptRun;

TEST(MovieGeometry, RectanglesMapFromScriptToClientPixels) {
    MovieDisplay windowed;
    windowed.client_width = 1280;
    windowed.client_height = 720;
    windowed.script_width = 640;
    windowed.script_height = 360;
    MovieDisplay no_script_size = windowed;
    no_script_size.script_width = 0;
    MovieDisplay full_screen = windowed;  // 4:3 screen, 16:9 game, frame drawn letterboxed
    full_screen.full_screen = true;
    full_screen.screen_width = 1024;
    full_screen.screen_height = 768;
    full_screen.offset_x = 0;
    full_screen.offset_y = 96;
    full_screen.client_width = 1024;
    full_screen.client_height = 576;
    MovieDisplay tall_game = full_screen;  // 3:4 game on the same screen: pillarboxed
    tall_game.script_width = 360;
    tall_game.script_height = 480;
    const struct {
        const char* name;
        MovieDisplay display;
        int method;
        MovieRect rect, expected;
    } cases[] = {
        {"scaled by client / script size", windowed, 1, {10, 20, 320, 180}, {10, 20, 640, 360}},
        {"a script width of 0 leaves widths unscaled", no_script_size, 1, {0, 0, 320, 180}, {0, 0, 320, 360}},
        {"full screen offsets move it", full_screen, 1, {0, 0, 640, 360}, {0, 96, 1024, 576}},
        {"the media control in full screen: widest fit, centred", full_screen, 0, {0, 0, 640, 360}, {0, 96, 1024, 576}},
        {"the media control in full screen: tallest fit, centred", tall_game, 0, {0, 0, 360, 480}, {224, 0, 576, 768}},
        {"the media control in a window maps as the other", windowed, 0, {10, 20, 320, 180}, {10, 20, 640, 360}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MovieRect m = map_movie_rect(c.rect, c.display, c.method);
        EXPECT_EQ(m.x, c.expected.x);
        EXPECT_EQ(m.y, c.expected.y);
        EXPECT_EQ(m.width, c.expected.width);
        EXPECT_EQ(m.height, c.expected.height);
    }
    EXPECT_TRUE(movie_covers_frame({0, 0, 1280, 720}, windowed));
    EXPECT_FALSE(movie_covers_frame({10, 20, 640, 360}, windowed));
}

TEST(MovieGeometry, VolumeInBothPlayersUnits) {
    EXPECT_EQ(volume_to_hundredths_db(128), -1204);
    EXPECT_EQ(media_control_volume(128), 500);
    EXPECT_EQ(volume_to_hundredths_db(256), 0);
    EXPECT_EQ(media_control_volume(256), 1000);
    EXPECT_EQ(volume_to_hundredths_db(0), -10000);
}

TEST(MovieGeometry, MpegKindFromTheFirstBytes) {
    const struct {
        std::vector<std::uint8_t> bytes;
        int kind;
    } cases[] = {
        {{0x00, 0x00, 0x01, 0xBA, 0x44}, 2},
        {{0x00, 0x00, 0x01, 0xBA, 0x7F}, 2},
        {{0x00, 0x00, 0x01, 0xBA, 0x21}, 1},
        {{0x00, 0x00, 0x01, 0xBA, 0x80}, 255},
        {{0x00, 0x00, 0x01, 0xB3, 0x21}, 255},  // a sequence header, not a pack
        {{'R', 'I', 'F', 'F', 0x10, 0, 0, 0, 'A', 'V', 'I', ' '}, 255},
        {{0x00, 0x00, 0x01, 0xBA}, 255},  // too short to tell
    };
    for (const auto& c : cases) EXPECT_EQ(mpeg_kind(c.bytes), c.kind) << testing::PrintToString(c.bytes);
}

// A game folder for in-process runs: the engine looks for loose files there.
ScriptRun::EnginePreparation in_folder(const std::string& folder) {
    return [folder](Engine& e) {
        e.process.program_folder = folder;
        e.process.project_folder = folder;
    };
}

TEST(MovieScript, VideoCommandsKeepTheirSettings) {
    const std::string game = test::make_temp_folder("movie-settings");
    std::ofstream(game + "op.mpg", std::ios::binary).write("\x00\x00\x01\xBA\x44 rest", 10);
    std::ofstream(game + "old.mpg", std::ios::binary).write("\x00\x00\x01\xBA\x21 rest", 10);
    std::ofstream(game + "clip.avi", std::ios::binary) << "RIFF\x10\x00\x00\x00" "AVI LIST";
    ScriptRun run(
        "global int x, y, w, h, playing, volume, moved_x, grown_w, kept_x, missing_x\n"
        "global int kind2, kind1, kind_avi, kind_none, closed_volume\n"
        "*SYSTEM_START\n"
        "movie_play x=5, y=6, width=7, height=8, volume=128\n"
        "movie_play \"OP.MPG\"\n"  // only the file: the rectangle goes back to the screen
        "video_query x=1, dest=x\n"
        "video_query y=1, dest=y\n"
        "video_query width=1, dest=w\n"
        "video_query height=1, dest=h\n"
        "video_query playing=1, x=1, dest=playing\n"  // the first present selector answers
        "video_query volume=1, dest=volume\n"
        "movie_play x+=5, width*=2\n"
        "video_query x=1, dest=moved_x\n"
        "video_query width=1, dest=grown_w\n"
        "movie_play \"missing.mpg\", x=40\n"  // no such file: the command ends there
        "video_query x=1, dest=missing_x\n"
        "movie_play \"op.mpg\", x=9\n"
        "video_query x=1, dest=kept_x\n"
        "video_query mpeg_kind=\"op.mpg\", dest=kind2\n"
        "video_query mpeg_kind=\"old.mpg\", dest=kind1\n"
        "video_query mpeg_kind=\"clip.avi\", dest=kind_avi\n"
        "video_query mpeg_kind=\"none.mpg\", dest=kind_none\n"
        "movie_stop\n"
        "video_query volume=1, dest=closed_volume\n"
        "end_engine\n",
        in_folder(game), 5);
    ASSERT_TRUE(run.compiled()) << run.compile_error();
    ASSERT_FALSE(run.failed()) << run.error();
    const Engine& e = run.engine();
    EXPECT_EQ(run.integer("x"), 0);
    EXPECT_EQ(run.integer("y"), 0);
    EXPECT_EQ(run.integer("w"), e.windows[0].screen_width);
    EXPECT_EQ(run.integer("h"), e.windows[0].screen_height);
    EXPECT_EQ(run.integer("playing"), 0) << "naming a file does not start it";
    EXPECT_EQ(run.integer("volume"), 128);
    EXPECT_EQ(run.integer("moved_x"), 5);
    EXPECT_EQ(run.integer("grown_w"), 2 * e.windows[0].screen_width);
    EXPECT_EQ(run.integer("missing_x"), 40) << "the rectangle is updated before the file is looked for";
    EXPECT_EQ(run.integer("kept_x"), 9) << "a given side is not reset";
    EXPECT_EQ(run.integer("kind2"), 2);
    EXPECT_EQ(run.integer("kind1"), 1);
    EXPECT_EQ(run.integer("kind_avi"), 255);
    EXPECT_EQ(run.integer("kind_none"), 0);
    EXPECT_EQ(run.integer("closed_volume"), 256);
    EXPECT_EQ(e.movie.video.name, "") << "closing forgets the file";
    EXPECT_FALSE(e.movie_flag_a || e.movie_flag_b);
}

// Start failures are not fatal: the script goes on after them.
TEST(MovieScript, AVideoThatCannotPlayReportsAndTheScriptGoesOn) {
    const std::string game = test::make_temp_folder("movie-damaged");
    std::ofstream(game + "broken.mpg", std::ios::binary) << std::string(4000, '\x47');
    const struct {
        const char* script;
        std::uint32_t error;
    } cases[] = {
        {"movie_play play=1\n", 101510},
        {"movie_play \"broken.mpg\", play=1\n", 101520},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        ScriptRun run(std::string("global int after, playing = 7\n*SYSTEM_START\n") + c.script +
                          "after = 1\nvideo_query playing=1, dest=playing\nend_engine\n",
                      in_folder(game), 10);
        ASSERT_TRUE(run.compiled()) << run.compile_error();
        EXPECT_FALSE(run.failed()) << run.error();
        EXPECT_EQ(run.error_number(), c.error);
        EXPECT_EQ(run.integer("after"), 1);
        EXPECT_EQ(run.integer("playing"), 0);
    }
}

// No Flash player exists: the file is checked and the rectangle kept, but nothing becomes active.
TEST(MovieScript, FlashWithoutAPlayer) {
    const std::string game = test::make_temp_folder("movie-flash");
    std::ofstream(game + "intro.swf") << "FWS";
    ScriptRun run(
        "global int x, w, value, frames, playing, closed_x\n"
        "*SYSTEM_START\n"
        "flash_open \"intro.swf\", x=3, width=50, value=9, create=1\n"
        "flash_open create=1\n"
        "flash_query x=1, dest=x\n"
        "flash_query width=1, dest=w\n"
        "flash_query value=1, dest=value\n"
        "flash_query total_frames=1, dest=frames\n"
        "flash_query playing=1, dest=playing\n"
        "flash_close\n"
        "flash_query x=1, dest=closed_x\n"
        "flash_open \"missing.swf\"\n"
        "end_engine\n",
        in_folder(game), 5);
    ASSERT_TRUE(run.compiled()) << run.compile_error();
    EXPECT_EQ(run.integer("x"), 3);
    EXPECT_EQ(run.integer("w"), 50);
    EXPECT_EQ(run.integer("value"), 0) << "the free value reads 0 while no movie is active";
    EXPECT_EQ(run.integer("frames"), 0);
    EXPECT_EQ(run.integer("playing"), 0);
    EXPECT_EQ(run.integer("closed_x"), 3) << "the rectangle stays as last set";
    EXPECT_TRUE(run.failed()) << "a missing Flash file is an error";
    EXPECT_EQ(run.error_number(), 104060u);
    EXPECT_FALSE(run.engine().movie.flash.active);
}

// The mix's RMS between two times.
double rms(const std::string& wav, double from_s, double to_s) {
    std::ifstream in(wav, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto at = [&](double s) { return std::min<std::size_t>(44 + static_cast<std::size_t>(s * 44100) * 4, bytes.size() & ~std::size_t{3}); };
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t i = at(from_s); i + 1 < at(to_s); i += 2, ++n) {
        std::int16_t v;
        std::memcpy(&v, bytes.data() + i, 2);
        sum += static_cast<double>(v) * v;
    }
    return n == 0 ? 0 : std::sqrt(sum / static_cast<double>(n));
}

// Makes clip.mpg in `folder` with ffmpeg: 0.6 s of red pictures at 25 per second, 64 x 48,
// with a 440 Hz tone. "" when made, else why not.
std::string make_clip(const std::string& folder, const std::string& more_commands = {}) {
    const auto made = run_program(
        "cd " + quoted(folder) +
        " && ffmpeg -loglevel error -f lavfi -i color=c=red:s=64x48:r=25:d=0.6 -f lavfi -i sine=f=440:r=44100:d=0.6"
        " -c:v mpeg1video -c:a mp2 -ar 44100 clip.mpg" + more_commands);
    return made.status == 0 ? std::string() : made.output + " ";
}

bool has_ffmpeg() { return run_program("command -v ffmpeg").status == 0; }

// The clip plays over the window from frame 31; the script counts the frames until the playing
// flag goes.
TEST(MovieScript, AClipPlaysToItsEndHeadlessWithItsSoundInTheMix) {
    if (!has_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed (apt-get install ffmpeg)";
    const std::string game = test::make_temp_folder("movie-clip");
    ASSERT_EQ(make_clip(game, " && ffmpeg -loglevel error -f lavfi -i color=c=blue:s=128x96 -frames:v 1 bg.png"), "");
    std::ofstream(game + "project.cfg") << "screen = 128, 96\n";
    std::ofstream(game + "main.nvs") << "global int frames, after\n"
                                        "*SYSTEM_START\n"
                                        "layer_create \"bg\", file=\"bg\", order=1\n"
                                        "wait frames=30\n"
                                        "movie_play \"clip.mpg\", play=1, volume=256\n"
                                        "loop\n"
                                        "  video_query playing=1, dest=after\n"
                                        "  if after == 0\n"
                                        "    break\n"
                                        "  end\n"
                                        "  frames += 1\n"
                                        "  wait frames=1\n"
                                        "end\n"
                                        "wait frames=10\n"
                                        "movie_stop\n"
                                        "wait frames=20\n"
                                        "end_engine\n";
    const auto r = run_program(quoted(NERIVO_EXE) + " --headless --frames 400 --capture 45,90 --out " + quoted(game + "out") +
                               " --audio-out " + quoted(game + "mix.wav") + " --dump " + quoted(game + "state.json") + " " +
                               quoted(game));
    ASSERT_EQ(r.status, 0) << r.output;
    std::ifstream in(game + "state.json");
    const std::string state((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 0.6 s is 36 frames at 60 per second; the sound's last packet may reach a little further,
    // and the script sees the cleared flag in the frame after the end.
    const std::int64_t frames = test::dumped_integer(state, "frames");
    EXPECT_GE(frames, 36) << state.substr(0, 600);
    EXPECT_LE(frames, 40);

    // During the movie the window shows its red pictures (scaled to the screen) instead of the
    // blue layer; after the close the layer is back.
    std::vector<std::uint8_t> bgra;
    int w = 0, h = 0;
    ASSERT_TRUE(host::read_png(game + "out/frame_00045.png", bgra, w, h));
    ASSERT_EQ(w, 128);
    EXPECT_GT(bgra[(90 * 128 + 120) * 4 + 2], 200) << "red from the movie";
    EXPECT_LT(bgra[(90 * 128 + 120) * 4 + 0], 60);
    ASSERT_TRUE(host::read_png(game + "out/frame_00090.png", bgra, w, h));
    EXPECT_GT(bgra[(90 * 128 + 120) * 4 + 0], 200) << "blue from the layer once the movie is closed";

    // The tone is in the mix while the movie plays (0.5 s to 1.1 s), and silence follows.
    const std::string mix = game + "mix.wav";
    EXPECT_LT(rms(mix, 0.1, 0.45), 50.0);
    EXPECT_GT(rms(mix, 0.6, 1.0), 1500.0);
    EXPECT_LT(rms(mix, 1.25, 1.5), 50.0);
}

// Input keyed to a still screen waits for the movie: its pictures change the screen although
// nothing is composed under it.
TEST(MovieScript, AMovieKeepsTheScreenFromBeingStill) {
    if (!has_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed (apt-get install ffmpeg)";
    const std::string game = test::make_temp_folder("movie-still");
    ASSERT_EQ(make_clip(game), "");
    std::ofstream(game + "project.cfg") << "screen = 128, 96\n";
    std::ofstream(game + "input.txt") << "on choice 20 key a\n";
    std::ofstream(game + "main.nvs") << "global int frames, pressed_at\n"
                                        "*SYSTEM_START\n"
                                        "movie_play \"clip.mpg\", play=1\n"
                                        "loop\n"
                                        "  frames += 1\n"
                                        "  if hold_a == 1\n"
                                        "    pressed_at = frames\n"
                                        "    break\n"
                                        "  end\n"
                                        "  wait frames=1\n"
                                        "end\n"
                                        "end_engine\n";
    const auto r = run_program(quoted(NERIVO_EXE) + " --headless --frames 300 --input " + quoted(game + "input.txt") +
                               " --dump " + quoted(game + "state.json") + " " + quoted(game));
    ASSERT_EQ(r.status, 0) << r.output;
    std::ifstream in(game + "state.json");
    const std::string state((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The movie changes the screen until about frame 37; 20 still frames follow.
    EXPECT_GE(test::dumped_integer(state, "pressed_at"), 55) << state.substr(0, 600);
}

// A movie inside an archive (a bundled game's) plays from memory, at the video volume; a
// truncated one cannot start, and the script goes on.
TEST(MovieScript, PackedAndTruncatedClips) {
    if (!has_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed (apt-get install ffmpeg)";
    const std::string game = test::make_temp_folder("movie-packed");
    // The MP4 is cut in half, before the index at its end.
    ASSERT_EQ(make_clip(game, " && ffmpeg -loglevel error -i clip.mpg -c:v mpeg4 -c:a aac whole.mp4"
                              " && head -c $(( $(stat -c %s whole.mp4) / 2 )) whole.mp4 > cut.mp4"), "");
    {
        // Handed over the way the compiler hands files, with no loose copy beside the engine.
        std::ifstream clip(game + "clip.mpg", std::ios::binary);
        const std::string clip_bytes((std::istreambuf_iterator<char>(clip)), std::istreambuf_iterator<char>());
        ScriptRun packed("global int playing\n*SYSTEM_START\nmovie_play \"Movie/Clip.mpg\", play=1, volume=128\n"
                         "video_query playing=1, dest=playing\nend_engine\n",
                         5, {}, {{"movie\\clip.mpg", clip_bytes}});
        ASSERT_TRUE(packed.compiled()) << packed.compile_error();
        EXPECT_FALSE(packed.failed()) << packed.error();
        EXPECT_EQ(packed.engine().errors.last_number, 0u);
        EXPECT_EQ(packed.integer("playing"), 1);
        // Its sound plays at the video volume, in the mixer's hundredths of a decibel.
        Engine& e = packed.engine();
        ASSERT_NE(e.movie.video.playback, nullptr);
        int volume = 0;
        ASSERT_TRUE(e.host.mixer()->volume(e.movie.video.playback->sound_buffer(), volume));
        EXPECT_EQ(volume, -1204);
    }
    ScriptRun truncated("global int after\n*SYSTEM_START\nmovie_play \"cut.mp4\", play=1\nafter = 1\nend_engine\n",
                        in_folder(game), 5);
    ASSERT_TRUE(truncated.compiled()) << truncated.compile_error();
    EXPECT_FALSE(truncated.failed()) << truncated.error();
    EXPECT_EQ(truncated.error_number(), 101520u);
    EXPECT_EQ(truncated.integer("after"), 1);
}

// A game without sound (no device, or `sound = 0`) decodes its movies without their sound: the
// pictures still come and the movie ends by itself (the decoder used to wait for room in a sound
// queue of length 0 after the first picture, so the screen stayed black until a click).
TEST(MovieScript, AMovieWithoutSoundPlaysToItsEnd) {
    const std::string game = test::make_temp_folder("movie-silent");
    fs::copy_file(std::string(NERIVO_SOURCE_DIR) + "/demo/movie/opening.mpg", game + "opening.mpg");
    std::ofstream(game + "project.cfg") << "screen = 320, 180\nsound = 0\n";
    std::ofstream(game + "main.nvs") << "global int frames, playing\n*SYSTEM_START\n"
                                        "movie_play \"opening.mpg\", play=1\nloop\n"
                                        "  video_query playing=1, dest=playing\n  if playing == 0\n    break\n  end\n"
                                        "  frames += 1\n  wait frames=1\nend\nend_engine\n";
    const auto r = run_program(quoted(NERIVO_EXE) + " --headless --frames 600 --capture 60 --out " + quoted(game + "out") +
                               " --dump " + quoted(game + "state.json") + " " + quoted(game));
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string state = test::file_text(game + "state.json");
    EXPECT_EQ(state.find("\"frame_steps\": 600"), std::string::npos) << "the movie ends by itself";
    std::vector<std::uint8_t> picture;
    int width = 0, height = 0;
    ASSERT_TRUE(host::read_png(game + "out/frame_00060.png", picture, width, height));
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < picture.size(); i += 4) sum += picture[i] + picture[i + 1] + picture[i + 2];
    EXPECT_GT(sum, 0u) << "a picture of the movie is shown, not black";
    fs::remove_all(game);
}

// The decoder is a module the engine loads beside itself when a movie first plays: an engine
// copied without it plays the game on and names the missing module in the movie's report.
TEST(MovieScript, AnEngineWithoutItsVideoModuleSaysSo) {
    const std::string folder = test::make_temp_folder("movie-module");
    fs::copy_file(NERIVO_EXE, folder + "nerivo");
    fs::copy_file(NVCOM_EXE, folder + "nvcom");  // compiles the game's script, as beside any engine
    fs::create_directories(folder + "game");
    fs::copy_file(std::string(NERIVO_SOURCE_DIR) + "/demo/movie/opening.mpg", folder + "game/opening.mpg");
    std::ofstream(folder + "game/main.nvs") << "*SYSTEM_START\nmovie_play \"opening.mpg\", play=1\nend_engine\n";
    const auto played = run_program(quoted(folder + "nerivo") + " --headless --frames 20 " + quoted(folder + "game"));
    EXPECT_EQ(played.status, 0) << played.output;
    EXPECT_NE(played.output.find("101520"), std::string::npos) << played.output;
    EXPECT_NE(played.output.find("the video module libnerivo-video.so is not installed beside the engine"),
              std::string::npos)
        << played.output;
    fs::remove_all(folder);
}

}  // namespace
}  // namespace nv
