// Where read_data_file finds a name: the order of the sources and how loose files are matched.
#include <unistd.h>

#include <gtest/gtest.h>

#include "storage/data_file.h"
#include "support/game_folder.h"

namespace nv {
namespace {

using test::bytes_of;

// Returns "<not read>" for any result other than read_ok, and writes the source only when the read
// succeeds.
std::string read_text(std::string_view name, FileSource* source = nullptr) {
    FileRequest request;
    if (read_data_file(request, name, false, true) != read_ok) return "<not read>";
    if (source != nullptr) *source = request.source;
    return {request.data.begin(), request.data.end()};
}

TEST(DataFileSources, LooseFileAndPackEntryOrderFollowsEmbeddedMode) {
    struct Case {
        bool embedded;
        std::string expected;
        FileSource source;
    };
    // Without embedding the loose file wins; with the archive inside the executable, the pack
    // entry wins.
    const Case cases[] = {{false, "loose", FileSource::loose}, {true, "packed", FileSource::pack}};
    for (const Case& c : cases) {
        test::GameFolder game;
        game.write_file("nvbin/nvc.vbn", bytes_of("loose"));
        // The same name holds different contents in the two sources, so the text read shows which
        // one was chosen.
        game.write_pack("data.vpf", {{"nvbin\\nvc.vbn", bytes_of("packed"), {}}});
        if (c.embedded) {
            // The executable carrying the archive: block "NVER" at 0, the archive after it.
            std::vector<std::uint8_t> exe = bytes_of("NVER");
            // Padded to 12 bytes so the archive starts at offset 12, the same value written into
            // byte 4 and given as pack_distance.
            exe.resize(12);
            exe[4] = 12;
            std::ifstream in(game.root() + "data.vpf", std::ios::binary);
            exe.insert(exe.end(), std::istreambuf_iterator<char>(in), {});
            game.write_file("game.bin", exe);
            ::unlink((game.root() + "data.vpf").c_str());
            game.engine().process.executable_path = game.root() + "game.bin";
            game.engine().process.embedded_mode = true;
            game.engine().process.appended_data_offset = 0;
            game.engine().process.pack_distance = 12;
        }
        ASSERT_EQ(game.open_packs(), 0);
        FileSource source = FileSource::none;
        EXPECT_EQ(read_text("nvbin\\nvc.vbn", &source), c.expected) << "embedded " << c.embedded;
        EXPECT_EQ(source, c.source);
    }
}

TEST(DataFileSources, MemoryAndHandedFilesComeFirstIgnoringCase) {
    test::GameFolder game;
    game.write_file("a.txt", bytes_of("loose"));
    game.engine().storage.handed_files.push_back({"A.TXT", bytes_of("handed")});
    EXPECT_EQ(read_text("a.txt"), "handed");
    // A memory file added later wins over the handed file, and again the name matches despite its
    // case.
    game.engine().storage.memory_files[2].push_back({"a.Txt", FileType::unknown, bytes_of("memory")});
    EXPECT_EQ(read_text("a.txt"), "memory");
}

TEST(DataFileSources, NameDifferingInCaseFromPackEntryIsNotFoundInPack) {
    test::GameFolder game;
    game.write_pack("data.vpf", {{"cg\\Title.png", bytes_of("png"), {}}});
    ASSERT_EQ(game.open_packs(), 0);
    EXPECT_EQ(read_text("cg\\Title.png"), "png");
    FileRequest request;
    // A lookup that differs from the entry only in case fails and reports 104060, while the exact
    // name is found.
    EXPECT_EQ(read_data_file(request, "cg\\title.png", true, true), read_not_found);
    EXPECT_TRUE(game.reported(104060));
}

TEST(DataFileLoose, MatchesExactlyThenIgnoringCaseThenInUtf8) {
    test::GameFolder game;
    // On disk the folder and the name use mixed case, and the lookups below use both separators.
    game.write_file("CG/Title.PNG", bytes_of("title"));
    game.write_file("cg2/\xe7\xb5\xb5.png", bytes_of("kanji"));  // stored on disk in UTF-8
    struct Case {
        std::string name;
        std::string expected;
    };
    const Case cases[] = {
        {"CG\\Title.PNG", "title"},
        {"cg\\title.png", "title"},
        {"cg/TITLE.png", "title"},
        {"CG2\\\x8a\x47.png", "kanji"},  // the same name in Shift-JIS, another case
        {"cg\\missing.png", "<not read>"},
        {"CG", "<not read>"},           // a folder is not a file
    };
    for (const Case& c : cases) EXPECT_EQ(read_text(c.name), c.expected) << c.name;
}

TEST(DataFileLoose, SeparatorInsideTwoByteCharacterIsKept) {
    test::GameFolder game;
    // 0x83 0x5C is one character whose second byte equals "\".
    game.write_file(std::string("\x83\x5c.txt"), bytes_of("raw"));
    // The name must be kept as one two-byte character, not split at its second byte into a folder
    // and a file.
    EXPECT_EQ(read_text(std::string("\x83\x5c.txt")), "raw");
}

TEST(DataFileLoose, FoundFileThatCannotBeReadReports104010) {
    test::GameFolder game;
    game.write_file("gone.txt", bytes_of("x"));
    FileRequest request;
    ASSERT_EQ(find_loose_file(request, "gone.txt"), static_cast<int>(FileSource::loose));
    ::unlink((game.root() + "gone.txt").c_str());
    EXPECT_EQ(read_data_file(request, "gone.txt", true, false), read_failed);
    EXPECT_TRUE(game.reported(104010));
}

TEST(DataFileNames, EndsWithIgnoresCase) {
    struct Case {
        std::string_view name, suffix;
        bool expected;
    };
    const Case cases[] = {
        {"a.VPF", ".vpf", true}, {"vpf", ".vpf", false}, {".vpf", ".vpf", true}, {"a.vpg", ".vpf", false},
    };
    for (const Case& c : cases) EXPECT_EQ(ends_with(c.name, c.suffix), c.expected) << c.name;
}

}  // namespace
}  // namespace nv
