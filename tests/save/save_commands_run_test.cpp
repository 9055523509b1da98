// save_write, save_load and save_cache_clear run as whole scripts: values and pictures saved and
// loaded back, and every refusal with its error number.
#include <gtest/gtest.h>

#include "graphics/image_loader.h"
#include "graphics/layer_tree.h"
#include "save/save_staging.h"
#include "save/save_test_support.h"
#include "support/picture_files.h"
#include "support/script_run.h"

namespace nv {
namespace {

using test::ScriptRun;

// Runs `source` with the game folder `root` (which may already hold save files).
std::unique_ptr<ScriptRun> run_in(const std::string& root, const std::string& source,
                                  const std::function<void(Engine&)>& more = {}) {
    // Both folders point at root and the project key is fixed, which gives the data-folder path
    // checked in the read-only test. `more` runs last, so it can override these.
    return std::make_unique<ScriptRun>(source, [&](Engine& e) {
        e.process.project_folder = root;
        e.process.program_folder = root;
        e.process.project_key = ":games:demo:nerivo";
        if (more) more(e);
    });
}

// The single integer staged for `block`, or INT64_MIN.
std::int64_t staged_integer(const Engine& e, int block) {
    // Staged records are indexed from block 1. A record shorter than its header means nothing is
    // staged. Otherwise it is wrapped in a save file so the test helper can decode it.
    const save::Record& r = e.save.staged[static_cast<std::size_t>(block - 1)];
    if (r.size() < save::record_header_size) return INT64_MIN;
    std::vector<std::uint8_t> file = test::save_file({{block, r}});
    return test::saved_integer(file, block);
}

TEST(SaveCommandsRun, ValuesRoundTripWholeAndAsSingleElements) {
    test::SaveGame game;
    auto run = run_in(game.root(), R"(
global int ia[3], ib[3], i1, ic[2]
global real ra[2, 2], rb[2, 2], r1
global str sa[3], sb[3], s1, s2
*SYSTEM_START
    ia[0] = 1
    ia[1] = -2
    ia[2] = 9223372036854775807
    ra[0, 0] = 0.1
    ra[0, 1] = -1e300
    ra[1, 0] = 3.5
    sa[0] = "日本語のテキスト、表示"
    sa[2] = "plain"
    sb[1] = "not yet loaded"
    save_write block=1, var=ia[]
    save_write block=2, var=ra[]
    save_write block=3, var=sa[]
    save_write block=4, var=ia[1]
    save_write block=5, var=ra[1, 0]
    save_write block=6, var=sa[0]
    save_write block=7, var=save_folder
    save_write file="RoundTrip"
    save_load "roundtrip", 1, ib[]
    save_load "roundtrip", 2, rb[]
    save_load "roundtrip", 3, sb[]
    save_load "roundtrip", 4, i1
    save_load "roundtrip", 5, r1
    save_load "roundtrip", 6, s1
    save_load "roundtrip", 4, ic[1]
    save_load "roundtrip", 7, s2
    end_engine
)");
    ASSERT_TRUE(run->compiled()) << run->compile_error();
    ASSERT_FALSE(run->failed()) << run->error();
    // The name written as "RoundTrip" is stored as roundtrip.sd and loads back as "roundtrip".
    EXPECT_TRUE(std::filesystem::exists(game.root() + "save/roundtrip.sd"));
    EXPECT_EQ(run->integer("ib", 0), 1);
    EXPECT_EQ(run->integer("ib", 1), -2);
    EXPECT_EQ(run->integer("ib", 2), INT64_MAX);
    EXPECT_EQ(run->real("rb", 0), 0.1);
    EXPECT_EQ(run->real("rb", 1), -1e300);
    EXPECT_EQ(run->real("rb", 2), 3.5);
    // A whole array is stored flat: rb[2] is ra[1, 0] = 3.5, and rb[3] is the unset ra[1, 1].
    EXPECT_EQ(run->real("rb", 3), 0.0);
    EXPECT_EQ(run->text("sb", 0), "日本語のテキスト、表示");
    // Loading a whole array overwrites every element, so the old "not yet loaded" becomes the
    // saved empty text.
    EXPECT_EQ(run->text("sb", 1), "");
    EXPECT_EQ(run->text("sb", 2), "plain");
    EXPECT_EQ(run->integer("i1"), -2);
    EXPECT_EQ(run->real("r1"), 3.5);
    EXPECT_EQ(run->text("s1"), "日本語のテキスト、表示");
    EXPECT_EQ(run->integer("ic", 0), 0);
    // An element saved alone loads into an element of another array; ic[0] is untouched.
    EXPECT_EQ(run->integer("ic", 1), -2);
    EXPECT_EQ(run->text("s2"), "save\\") << "a system variable is saved as it reads";
    // After save_write file= has written the file, every staged slot is emptied.
    for (int j = 1; j <= 7; ++j) EXPECT_FALSE(save::slot_in_use(run->engine(), j)) << "emptied by the write";
}

TEST(SaveCommandsRun, APictureRoundTripsPixelForPixel) {
    test::SaveGame game;
    constexpr int w = 37, h = 11;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
    // Varied byte values in every channel, alpha included, over an odd width, so any mixing up of
    // channels or rows would show.
    for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>(i * 7919 % 251);
    const std::vector<std::uint8_t> png = test::encode_rgba_png(w, h, rgba);
    auto run = run_in(game.root(), R"(
*SYSTEM_START
    layer_create "pic", file="pic.png", order=3, x=5, y=6
    layer_create "copy", file="", order=9, x=20
    save_write "shot", 1, layer="pic"
    save_load "shot", 1, layer="copy"
    end_engine
)",
                      [&](Engine& e) {
                          // The PNG is put into memory files, so layer_create finds it without a
                          // file on disk.
                          e.storage.memory_files[0].push_back({"pic.png", type_from_ending("pic.png"), png});
                      });
    ASSERT_TRUE(run->compiled()) << run->compile_error();
    ASSERT_FALSE(run->failed()) << run->error();
    // Layers made by the script sit under window 0's folder "W0/".
    const TreeNode* pic = find_layer(run->engine(), "W0/pic", LayerKind::image);
    const TreeNode* copy = find_layer(run->engine(), "W0/copy", LayerKind::image);
    ASSERT_TRUE(pic != nullptr && copy != nullptr);
    const LayerRecord& a = *layer_of(*pic);
    const LayerRecord& b = *layer_of(*copy);
    ASSERT_TRUE(b.has_pixels());
    EXPECT_EQ(b.width, w);
    EXPECT_EQ(b.height, h);
    EXPECT_EQ(b.pixels->width, w);
    EXPECT_EQ(b.pixels->height, h);
    EXPECT_TRUE(std::equal(a.pixels->pixels.begin(), a.pixels->pixels.begin() + static_cast<long>(a.pixels->image_bytes()),
                           b.pixels->pixels.begin()));
    // A new layer with a fresh record: first in its folder, at 0, 0.
    EXPECT_EQ(copy->order_key, 1);
    // The x=20 given when "copy" was created does not survive the load.
    EXPECT_EQ(b.x, 0);
    EXPECT_EQ(b.alpha_flag, 0);
}

TEST(SaveCommandsRun, ASlotInUseIsRefusedAndKeepsItsRecord) {
    test::SaveGame game;
    auto run = run_in(game.root(), R"(
global int x = 5
*SYSTEM_START
    save_write block=1, var=x
    x = 6
    save_write block=1, var=x
    end_engine
)");
    ASSERT_TRUE(run->compiled()) << run->compile_error();
    EXPECT_EQ(run->error_number(), 102170u);
    EXPECT_NE(run->error().find("save_write コマンドの block 1 番"), std::string::npos) << run->error();
    // The refused second write leaves the first record, 5, staged instead of 6.
    EXPECT_EQ(staged_integer(run->engine(), 1), 5);
}

TEST(SaveCommandsRun, CacheClearDiscardsTheStagedRecords) {
    test::SaveGame game;
    auto run = run_in(game.root(), R"(
global int x = 5
*SYSTEM_START
    save_write block=1, var=x
    save_cache_clear
    save_write block=1, var=x
    save_cache_clear
    end_engine
)");
    ASSERT_FALSE(run->failed()) << run->error();
    // Each clear empties block 1, so the second write is allowed and nothing is left staged at the
    // end.
    EXPECT_FALSE(save::slot_in_use(run->engine(), 1));
}

// Each case runs `lines` in a game folder that holds `file` as save\bad.sd when it is not empty.
TEST(SaveCommandsRun, Refusals) {
    using save::RecordKind;
    // Writes a variable record body in little-endian order: type, dimension count, one size of 1
    // per dimension (at most 8), then the data size. payload(1, 9, 0) declares 9 dimensions but
    // writes only 8 sizes.
    const auto payload = [](std::uint32_t type, std::uint32_t dims, std::uint32_t data_size) {
        std::vector<std::uint8_t> p;
        for (std::uint32_t v : {type, dims}) {
            for (int i = 0; i < 4; ++i) p.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        }
        for (std::uint32_t d = 0; d < dims && d < 8; ++d) p.insert(p.end(), {1, 0, 0, 0});
        for (int i = 0; i < 4; ++i) p.push_back(static_cast<std::uint8_t>(data_size >> (8 * i)));
        return p;
    };
    std::vector<std::uint8_t> record_image(8 + 1519, 0);
    record_image[0] = 0xEF;  // 1519
    record_image[1] = 0x05;
    std::vector<std::uint8_t> other_version = test::save_file({{1, test::integer_record(1)}});
    // Only byte 4 differs from a save file as written, so the rest of the file is valid.
    other_version[4] = 193;
    struct Case {
        const char* what;
        std::string lines;
        std::vector<std::uint8_t> file;
        std::uint32_t error;
    };
    const std::vector<Case> cases = {
        {"a slash", "save_write block=1, var=i\nsave_write file=\"dir/name\"", {}, 102150},
        {"a long name", "save_load \"123456789012345678901234567890123\", 1, i", {}, 102160},
        {"no file", "save_load \"none\", 1, i", {}, 102100},
        {"no block", "save_write block=1, var=i\nsave_write file=\"f\"\nsave_load \"f\", 2, i", {}, 102110},
        {"integers into a text", "save_write block=1, var=ia[]\nsave_write file=\"f\"\nsave_load \"f\", 1, sa[]", {},
         102120},
        {"a picture into a variable", "save_write block=1, layer=\"p\"\nsave_write file=\"f\"\nsave_load \"f\", 1, i", {},
         108050},
        {"a variable into a layer", "save_write block=1, var=i\nsave_write file=\"f\"\nsave_load \"f\", 1, layer=\"p\"",
         {}, 108100},
        {"a whole array into an element", "save_write block=1, var=ia[]\nsave_write file=\"f\"\nsave_load \"f\", 1, ia[0]",
         {}, 108080},
        {"an element into a whole array", "save_write block=1, var=i\nsave_write file=\"f\"\nsave_load \"f\", 1, ia[]", {},
         108080},
        {"other dimensions", "save_write block=1, var=ia[]\nsave_write file=\"f\"\nsave_load \"f\", 1, im[]", {}, 108080},
        {"another size", "save_write block=1, var=ia[]\nsave_write file=\"f\"\nsave_load \"f\", 1, ib[]", {}, 108090},
        {"a layer that is not there", "save_write block=1, layer=\"nothing\"", {}, 101250},
        {"a folder that is not there", "save_write block=1, layer=\"nofolder/p\"", {}, 100230},
        {"not a save file", "save_load \"bad\", 1, i", {'N', 'V', 'S', 'X', 192, 0, 0, 0}, 108030},
        {"another version", "save_load \"bad\", 1, i", other_version, 108040},
        {"a type that cannot be", "save_load \"bad\", 1, i",
         test::save_file({{1, test::raw_record(RecordKind::variable, payload(4, 0, 0))}}), 900000},
        {"nine dimensions", "save_load \"bad\", 1, i",
         test::save_file({{1, test::raw_record(RecordKind::variable, payload(1, 9, 0))}}), 900000},
        {"too much data", "save_load \"bad\", 1, i",
         test::save_file({{1, test::raw_record(RecordKind::variable, payload(1, 0, 40000001))}}), 108070},
        {"a record image of another size", "save_load \"bad\", 1, layer=\"p\"",
         test::save_file({{1, test::raw_record(RecordKind::layer_image, record_image)}}), 108110},
    };
    for (const Case& c : cases) {
        test::SaveGame game;
        if (!c.file.empty()) test::write_bytes(game.root() + "save/bad.sd", c.file);
        // Every case gets the same variables: ia[3] and ib[4] differ in size, im[3, 1] differs in
        // dimensions, and layer "p" is made without a picture.
        auto run = run_in(game.root(), "global int i, ia[3], ib[4], im[3, 1]\nglobal str sa[3]\n*SYSTEM_START\n"
                                       "layer_create \"p\", file=\"\", order=1\n" +
                                           c.lines + "\nend_engine\n");
        ASSERT_TRUE(run->compiled()) << c.what << ": " << run->compile_error();
        EXPECT_EQ(run->error_number(), c.error) << c.what << ": " << run->error();
        // Each case must stop the script, not only set an error number.
        EXPECT_TRUE(run->failed()) << c.what;
    }
}

TEST(SaveCommandsRun, TheTypeErrorNamesTheDimCommandOfTheVariable) {
    test::SaveGame game;
    auto run = run_in(game.root(), R"(
global int ia[3]
global str sa[3]
*SYSTEM_START
    save_write "f", 1, ia[]
    save_load "f", 1, sa[]
    end_engine
)");
    EXPECT_EQ(run->error_number(), 102120u);
    EXPECT_NE(run->error().find("save_load"), std::string::npos) << run->error();
    // The target sa[] is declared str, and the message names its declaration as (dim_string).
    EXPECT_NE(run->error().find("(dim_string)"), std::string::npos) << run->error();
}

// Records that do not inflate, or that contradict their own sizes, show "Load Error." and leave
// the target as it was; the game goes on.
TEST(SaveCommandsRun, DamagedRecordsShowLoadError) {
    std::vector<std::uint8_t> bad_inflate = test::save_file({{1, test::integer_record(7)}});
    bad_inflate.back() ^= 0xFF;  // the Adler-32 check of the stream
    std::vector<std::uint8_t> short_data = test::save_file({{1, test::raw_record(save::RecordKind::variable,
                                                                                  {1, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 1})}});
    std::vector<std::uint8_t> outside = test::save_file({{1, test::integer_record(7)}});
    outside[save::table_offset] = 0xF0;  // block 1 points past the end
    outside[save::table_offset + 1] = 0xFF;
    for (const auto& file : {bad_inflate, short_data, outside}) {
        test::SaveGame game;
        test::write_bytes(game.root() + "save/bad.sd", file);
        test::StderrCapture captured;
        // i must keep its 3, and after = 1 shows that the script ran on past the failed load.
        auto run = run_in(game.root(), "global int i = 3, after\n*SYSTEM_START\nsave_load \"bad\", 1, i\nafter = 1\nend_engine\n");
        EXPECT_FALSE(run->failed()) << run->error();
        EXPECT_NE(captured.text().find("Load Error."), std::string::npos);
        EXPECT_EQ(run->integer("i"), 3);
        EXPECT_EQ(run->integer("after"), 1);
    }
}

TEST(SaveCommandsRun, AReadOnlyGameSavesWhereScriptsStillFindIt) {
    test::SaveGame game;
    const std::string data = test::make_temp_folder("save-data");
    auto run = run_in(game.root(), R"(
global int x = 41, y
global str folder
*SYSTEM_START
    folder = save_folder
    save_write "progress", 1, x
    save_load "progress", 1, y
    end_engine
)",
                      [&](Engine& e) {
                          // With the game folder read-only, saves go under data_folder in
                          // "nerivo/" plus the project key, yet save_folder still reads "save\\".
                          e.process.read_only_folder = true;
                          e.process.data_folder = data;
                      });
    ASSERT_FALSE(run->failed()) << run->error();
    EXPECT_EQ(run->integer("y"), 41);
    EXPECT_EQ(run->text("folder"), "save\\");
    EXPECT_FALSE(std::filesystem::exists(game.root() + "save"));
    EXPECT_TRUE(std::filesystem::exists(data + "nerivo/:games:demo:nerivo/save/progress.sd"));
    // The temporary folder is created here, so it is removed here.
    std::filesystem::remove_all(data);
}

}  // namespace
}  // namespace nv
