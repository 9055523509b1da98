// The games of the documentation, run as an author would run them: the whole game of
// docs/writing-a-scene.md plays through headless with the input file the guide gives, and the
// pictures of docs/layers-and-masks.md are still what the engine draws.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "host/headless/png_writer.h"
#include "support/markdown_blocks.h"
#include "support/run_program.h"
#include "support/test_engine.h"

namespace nv {
namespace {

namespace fs = std::filesystem;
using test::quoted;
using test::run_program;

// Missing parent folders are created first so nested targets such as scripts/start.nvs can be
// written; binary mode writes the text byte for byte, with no newline translation.
void write_file(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The first block of a document with this info string whose text starts with `start`.
std::string block_starting_with(const std::string& document, const std::string& info, const std::string& start) {
    // The guide is read from the source tree and its fenced blocks are scanned in order, so when
    // several blocks share the info string and prefix, the first one wins.
    for (const test::FencedBlock& b : test::fenced_blocks(test::source_file_text(document))) {
        // compare(0, start.size(), start) is a prefix test; a block shorter than start compares
        // unequal and is skipped.
        if (b.info == info && b.text.compare(0, start.size(), start) == 0) return b.text;
    }
    // A missing block records a failure but returns empty text, so the test goes on and the game
    // fails later with its own message.
    ADD_FAILURE() << document << " has no `" << info << "` block starting with " << start;
    return {};
}

// A picture of one colour, standing in for the author's own.
void write_picture(const fs::path& path, int width, int height, std::uint32_t bgra) {
    // One pixel value repeated width*height times; the count is formed in size_t rather than int.
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height, bgra);
    fs::create_directories(path.parent_path());
    // Rows are packed with no padding, so the stride is 4 * width bytes, four bytes per pixel.
    ASSERT_TRUE(host::write_png(path.string(), reinterpret_cast<const std::uint8_t*>(pixels.data()), width, height,
                                4 * width));
}

TEST(DocumentationGames, TheSceneOfTheGuidePlaysToItsEndAndASecondStartGoesOnFromTheSave) {
    const std::string guide = "docs/writing-a-scene.md";
    const fs::path folder = test::make_temp_folder("scene-guide");
    const fs::path game = folder / "mygame";
    // All three files come from the guide's own blocks, so an edit to the guide that breaks its
    // game fails this test; play.input sits beside the game folder, not inside it.
    write_file(game / "project.cfg", block_starting_with(guide, "cfg", "title ="));
    write_file(game / "scripts/start.nvs", block_starting_with(guide, "nvs", "; scripts/start.nvs"));
    write_file(folder / "play.input", block_starting_with(guide, "text", "# play.input"));
    // The pictures and sounds are placed under the names the game refers to, because the first run
    // fails on any warning about one it cannot find.
    write_picture(game / "cg/hill.png", 1280, 720, 0xFF503020);
    write_picture(game / "cg/room.png", 1280, 720, 0xFF406080);
    fs::create_directories(game / "sound");
    // music.ogg is copied under the name theme.ogg.
    fs::copy_file(std::string(NERIVO_SOURCE_DIR) + "/demo/sound/music.ogg", game / "sound/theme.ogg");
    fs::copy_file(std::string(NERIVO_SOURCE_DIR) + "/demo/sound/click.wav", game / "sound/click.wav");

    // Each run is headless with a cap of 3000 frames, a scripted input file and a state dump;
    // timeout kills a hung engine after 120 seconds so the test itself cannot hang.
    const auto play = [&](const std::string& input, const std::string& dump) {
        return run_program("timeout 120 " + quoted(NERIVO_EXE) + " --headless --frames 3000 --input " +
                           quoted((folder / input).string()) + " --dump " + quoted((folder / dump).string()) + " " +
                           quoted(game.string()));
    };
    // The first start, as the guide plays it: every page, then the second button.
    const auto first = play("play.input", "first.json");
    // ASSERT so the dump is not read after a failed run.
    ASSERT_EQ(first.status, 0) << first.output;
    EXPECT_EQ(first.output.find("warning"), std::string::npos) << "every picture and sound is found\n" << first.output;
    std::string state = test::file_text((folder / "first.json").string());
    // A dump showing 3000 frame steps means the frame cap stopped the run; the game must end on
    // its own before that.
    EXPECT_EQ(state.find("\"frame_steps\": 3000"), std::string::npos) << "the game ends by itself";
    EXPECT_EQ(test::dumped_integer(state, "picked"), 2);
    EXPECT_EQ(test::dumped_integer(state, "nights"), 1);
    // This autosave is what the second start resumes from.
    EXPECT_TRUE(fs::exists(game / "save/auto.sd"));

    // The second start goes on from the choice: one page, then the first button.
    write_file(folder / "again.input",
               "on click_wait +10 key Enter\non choice move 640 230\nafter 10 click 640 230\n"
               "on click_wait +10 key Enter\non click_wait +10 key Enter\non click_wait +10 key Enter\n");
    // Same game folder, so the save written by the first run is there for this one.
    const auto second = play("again.input", "second.json");
    ASSERT_EQ(second.status, 0) << second.output;
    state = test::file_text((folder / "second.json").string());
    EXPECT_EQ(state.find("\"frame_steps\": 3000"), std::string::npos) << "the game ends by itself";
    // picked 1 and nights 2 show the second run went on from the save and counted on from the
    // first run's night.
    EXPECT_EQ(test::dumped_integer(state, "picked"), 1);
    EXPECT_EQ(test::dumped_integer(state, "nights"), 2);
}

TEST(DocumentationGames, ThePicturesOfTheBlendModesAndMasksAreWhatTheEngineDraws) {
    const fs::path folder = test::make_temp_folder("doc-pictures");
    // The tool game is copied recursively so its out folder is written in the temporary folder,
    // never in the source tree.
    fs::copy(std::string(NERIVO_SOURCE_DIR) + "/docs/tools/blend-pictures", folder / "game", fs::copy_options::recursive);
    const auto r = run_program("timeout 120 " + quoted(NERIVO_EXE) + " --headless --frames 100 " +
                               quoted((folder / "game").string()));
    ASSERT_EQ(r.status, 0) << r.output;

    int compared = 0;
    // Only files named blend-* or mask-* in docs/images are compared; any other picture there is
    // ignored.
    for (const auto& entry : fs::directory_iterator(std::string(NERIVO_SOURCE_DIR) + "/docs/images")) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("blend-", 0) != 0 && name.rfind("mask-", 0) != 0) continue;
        // Adds the picture's name to every failure reported in this iteration.
        SCOPED_TRACE(name);
        std::vector<std::uint8_t> shown, drawn;
        int shown_w = 0, shown_h = 0, drawn_w = 0, drawn_h = 0;
        ASSERT_TRUE(host::read_png(entry.path().string(), shown, shown_w, shown_h));
        // An ASSERT here ends the whole test at the first picture the tool did not make.
        ASSERT_TRUE(host::read_png((folder / "game/out" / name).string(), drawn, drawn_w, drawn_h))
            << "the tool no longer makes this picture: remove it from docs/images";
        EXPECT_EQ(drawn_w, shown_w);
        EXPECT_EQ(drawn_h, shown_h);
        // The decoded pixel buffers are compared, not the PNG files themselves.
        EXPECT_TRUE(drawn == shown) << "run docs/tools/make-blend-pictures.sh and check the pictures";
        ++compared;
    }
    // The 19 modes, the layer below them and four mask strips.
    EXPECT_EQ(compared, 24);
    // Every entry in out is counted, so a picture the tool makes but docs/images lacks fails here,
    // as the ASSERT above catches the reverse.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder / "game/out"), fs::directory_iterator()), compared)
        << "every picture the tool makes is in docs/images";
}

}  // namespace
}  // namespace nv
