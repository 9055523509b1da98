// nvpack run as a program: creating, verifying, extracting, updating and embedding archives.
#ifdef NERIVO_NVPACK

#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "engine/appended_data.h"
#include "storage/data_file.h"
#include "storage/pack_format.h"
#include "storage/pack_reader.h"
#include "support/crafted_archive.h"
#include "support/game_folder.h"
#include "support/open_counter.h"
#include "support/same_crc_names.h"

namespace nv {
namespace {

// Exit status and captured output streams of one nvpack run; status stays -1 when the process did
// not exit normally.
struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Reads the whole file in binary mode, so its bytes come back unchanged.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class NvpackTest : public ::testing::Test {
protected:
    // Runs the tool through the shell, sending stdout and stderr to files in the game folder, then
    // reads both files; the paths are not quoted, so arguments must not contain spaces.
    ToolRun nvpack(const std::string& arguments) {
        const std::string out = game_.root() + "stdout.txt", err = game_.root() + "stderr.txt";
        const std::string command = std::string(NERIVO_NVPACK) + " " + arguments + " >" + out + " 2>" + err;
        ToolRun run;
        const int raw = std::system(command.c_str());
        // std::system returns a wait status; WIFEXITED and WEXITSTATUS unpack the exit code from
        // it.
        run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        run.out = slurp(out);
        run.err = slurp(err);
        return run;
    }
    // Joins the game folder root and a relative path by plain concatenation.
    std::string path(const std::string& relative) { return game_.root() + relative; }

    // The stored bytes of entry `name` start here in the archive.
    std::uint32_t data_position(const std::string& archive, const std::string& name) {
        // Opens the archive at offset 0 and walks its listing with the packing code's reader;
        // names are matched as stored, with backslash separators, and a missing name records a
        // failure and returns 0.
        PackFile file;
        pack::ArchiveListing listing;
        std::string error;
        EXPECT_TRUE(file.open_path(archive, 0));
        EXPECT_TRUE(pack::read_archive_listing(file, listing, error)) << error;
        for (const auto& e : listing.entries) {
            if (e.name == name) return e.data_position;
        }
        ADD_FAILURE() << "no entry " << name;
        return 0;
    }

    // Inverts one byte in place; the file is opened for both reading and writing, so every other
    // byte is kept.
    void flip(const std::string& file, std::uint64_t position) {
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        f.seekg(static_cast<std::streamoff>(position));
        char c = 0;
        f.read(&c, 1);
        c = static_cast<char>(~c);
        f.seekp(static_cast<std::streamoff>(position));
        f.write(&c, 1);
    }

    test::GameFolder game_;
};

// One flipped byte in the entry can be repaired by both verify and extract; a second flip in
// another block makes the entry unreadable, and extract then fails with the engine's own error.
TEST_F(NvpackTest, OneDamagedBlockIsRepairedAndTwoAreReported) {
    const std::vector<std::uint8_t> picture = test::sample_data(8000, 3);
    game_.write_file("src/cg/bg.png", picture);
    game_.write_file("src/nvbin/nvc.vbn", test::sample_data(30000, 4));
    // The same damage is checked for stored entries and for deflated entries.
    for (const char* mode : {"--store", "--deflate"}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(nvpack(std::string("create ") + path("a.vpf") + " " + path("src") + " " + mode).status, 0);
        const std::uint32_t at = data_position(path("a.vpf"), "cg\\bg.png");

        flip(path("a.vpf"), at + 1030);  // block 1
        ToolRun verify = nvpack("verify " + path("a.vpf"));
        EXPECT_EQ(verify.status, 0);
        EXPECT_NE(verify.out.find("repairable             cg\\bg.png"), std::string::npos) << verify.out;
        // The loop runs twice, so the old output folder is removed first and the second mode's
        // extract cannot pass on files left by the first.
        std::filesystem::remove_all(path("out"));
        EXPECT_EQ(nvpack("extract " + path("a.vpf") + " " + path("out")).status, 0);
        EXPECT_EQ(test::bytes_of(slurp(path("out/cg/bg.png"))), picture);

        // The archive is not recreated, so the first flip is still present and the entry now has
        // two damaged blocks.
        flip(path("a.vpf"), at + 10);  // block 0 as well
        verify = nvpack("verify " + path("a.vpf"));
        EXPECT_EQ(verify.status, 1);
        EXPECT_NE(verify.out.find("damaged beyond repair  cg\\bg.png"), std::string::npos) << verify.out;
        const ToolRun extract = nvpack("extract " + path("a.vpf") + " " + path("out2"));
        EXPECT_NE(extract.status, 0);
        // The engine's error number appears with its default text, followed by the name of the
        // damaged file.
        EXPECT_NE(extract.err.find("error 104100: パックファイル中に破損ファイルが見つかりました。"), std::string::npos)
            << extract.err;
        EXPECT_NE(extract.err.find("File = cg\\bg.png"), std::string::npos) << extract.err;
    }
}

// verify reads every entry the way the engine does (extract uses the engine's own reads), so the
// two agree: an entry whose stream does not inflate to its declared size, or that the engine
// cannot find by its name, is not called intact.
TEST_F(NvpackTest, VerifyAndExtractAgreeWithTheEngine) {
    // The expected lines below tie each crafted entry to its verdict: good.txt intact, long.txt
    // and short.txt damaged beyond repair, lost.txt refused for its hash.
    const std::vector<std::uint8_t> text = test::sample_data(20000, 8);
    test::write_crafted_archive(path("a.vpf"), {
        {"good.txt", text, true},
        {"long.txt", text, true, {}, +1},
        {"short.txt", text, true, {}, -1},
        {"lost.txt", text, false, 0x12345678},
    });
    const ToolRun verify = nvpack("verify " + path("a.vpf"));
    // Any entry that is not intact makes verify exit with 1; the last line totals the four
    // verdicts.
    EXPECT_EQ(verify.status, 1);
    for (const char* line : {
             "intact                 good.txt\n",
             "damaged beyond repair  long.txt: its stream is damaged or does not inflate to its size",
             "damaged beyond repair  short.txt: its stream inflates past its size (error 900040)",
             "refused                lost.txt: its stored name hash is not its name's",
             "nvpack: 1 intact, 0 repairable, 2 damaged beyond repair, 1 refused",
         }) {
        EXPECT_NE(verify.out.find(line), std::string::npos) << line << "\n" << verify.out;
    }
    const ToolRun extract = nvpack("extract " + path("a.vpf") + " " + path("out"));
    // extract writes the intact entry, skips the others, exits with 1 and names each skipped entry
    // on stderr.
    EXPECT_EQ(extract.status, 1);
    EXPECT_EQ(test::bytes_of(slurp(path("out/good.txt"))), text);
    for (const char* name : {"long.txt", "short.txt", "lost.txt"}) {
        EXPECT_FALSE(std::filesystem::exists(path("out/") + name)) << name;
        EXPECT_NE(extract.err.find(name), std::string::npos) << name << "\n" << extract.err;
    }
}

// A name ends at its first NUL byte on the file system, so "x" and "x<NUL>y" would be written to
// one file: such names are refused. Control characters in names would drive the terminal; they
// are shown escaped by list, verify and extract, the engine's messages included.
TEST_F(NvpackTest, NamesWithNulBytesAreRefusedAndControlCharactersEscaped) {
    // The explicit length keeps the NUL inside the string; built from the literal alone, the
    // string would end after "x".
    const std::string nul_name("x\0y", 3);
    // Holds an ESC sequence ended by BEL, bytes that a terminal would act on if they were printed
    // raw.
    const std::string control_name = "bad\x1b]0;owned\x07.txt";
    test::write_crafted_archive(path("a.vpf"), {
        {"x", test::bytes_of("first"), false},
        {nul_name, test::bytes_of("second"), false},
        {control_name, test::bytes_of("damaged"), true, {}, +1},
    });
    const ToolRun list = nvpack("list " + path("a.vpf"));
    const ToolRun verify = nvpack("verify " + path("a.vpf"));
    const ToolRun extract = nvpack("extract " + path("a.vpf") + " " + path("out"));
    EXPECT_NE(verify.out.find("refused                x\\x00y: its name holds a NUL byte"), std::string::npos) << verify.out;
    EXPECT_EQ(verify.status, 1);
    EXPECT_EQ(extract.status, 1);
    // The plain "x" entry keeps its own data; the entry with the NUL name is refused instead of
    // being written over it.
    EXPECT_EQ(slurp(path("out/x")), "first");
    EXPECT_NE(extract.err.find("x\\x00y holds a NUL byte"), std::string::npos) << extract.err;
    for (const ToolRun* run : {&list, &verify, &extract}) {
        const std::string shown = run->out + run->err;
        EXPECT_NE(shown.find("bad\\x1B]0;owned\\x07.txt"), std::string::npos) << shown;
        // The search string has length 3 so that it includes the NUL; no raw ESC, BEL or NUL byte
        // may reach either output stream.
        EXPECT_EQ(shown.find_first_of(std::string("\x1b\x07\0", 3)), std::string::npos) << shown;
    }
    // The engine's own report of the damaged entry quotes its name escaped as well.
    EXPECT_NE(extract.err.find("File = bad\\x1B"), std::string::npos) << extract.err;
}

// extract finds every entry through the engine's name table and reads it from the archive it
// opened once. Finding a name by walking the entries of its hash and opening the archive for
// each, 1000 names of one CRC-32 took half a million opens.
TEST_F(NvpackTest, ExtractOpensTheArchiveOnceHoweverManyNamesShareAHash) {
    // Makes 1000 distinct names that share one hash; each entry holds its own number, so a lookup
    // that picks the wrong entry shows up as wrong bytes.
    const test::SameCrcNames same_crc(6, 0xFACE0FF5);
    std::vector<test::CraftedEntry> entries;
    for (int i = 0; i < 1000; ++i) {
        const std::string number = std::to_string(100000 + i);
        entries.push_back({same_crc(number), test::bytes_of(number), false});
    }
    test::write_crafted_archive(path("a.vpf"), entries);
    // The open-count bound below means nothing unless the counter is actually watching the file,
    // hence the ASSERT.
    test::OpenCounter opens(path("a.vpf"));
    ASSERT_TRUE(opens.watching());
    const ToolRun extract = nvpack("extract " + path("a.vpf") + " " + path("out"));
    EXPECT_EQ(extract.status, 0) << extract.err;
    for (const test::CraftedEntry& e : entries) {
        ASSERT_EQ(test::bytes_of(slurp(path("out/") + e.name)), e.data) << e.name;
    }
    // Its own listing, and the engine's count and index of the archive's entries.
    EXPECT_LE(opens.opens(), 3u);
}

// nvdump's stdout must equal list's stdout byte for byte.
TEST_F(NvpackTest, ListAndNvdumpShowTheSameContents) {
    game_.write_file("src/cg/bg.png", test::sample_data(5000, 3));
    game_.write_file("src/se/click.wav", test::sample_data(100, 5));
    ASSERT_EQ(nvpack("create " + path("a.vpf") + " " + path("src")).status, 0);
    const ToolRun list = nvpack("list " + path("a.vpf"));
    EXPECT_EQ(list.status, 0);
    EXPECT_NE(list.out.find("cg\\bg.png"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("wav"), std::string::npos) << list.out;
    // nvdump sits beside nvpack and lists archives the same way.
    const std::string nvdump = std::filesystem::path(NERIVO_NVPACK).parent_path() / "nvdump";
    const std::string out = path("dump.txt");
    ASSERT_EQ(std::system((nvdump + " " + path("a.vpf") + " >" + out).c_str()), 0);
    EXPECT_EQ(slurp(out), list.out);
}

TEST_F(NvpackTest, BadInputGivesAMessageAndAFailureStatus) {
    // The entry name is 250 bytes of n, a separator and "x.txt", 256 bytes in all, one over the
    // limit.
    game_.write_file("long/" + std::string(250, 'n') + "/x.txt", test::bytes_of("x"));
    // The two names differ only in case, and create reports them as a duplicate entry name.
    game_.write_file("same/A.txt", test::bytes_of("1"));
    game_.write_file("same/a.txt", test::bytes_of("2"));
    game_.write_file("plain.vpf", test::bytes_of("not an archive at all, just some text here"));
    struct Case {
        std::string arguments;
        std::string message;
    };
    const Case cases[] = {
        {"create " + path("x.vpf") + " " + path("missing"), "cannot open the folder"},
        {"create " + path("x.vpf") + " " + path("long"), "name longer than 255 bytes"},
        {"create " + path("x.vpf") + " " + path("same"), "duplicate entry name"},
        {"verify " + path("plain.vpf"), "not a pack archive"},
        {"list " + path("nothing.vpf"), "cannot open"},
        {"create " + path("x.vpf"), "wrong number of arguments"},
        {"frobnicate", "unknown command"},
    };
    for (const Case& c : cases) {
        const ToolRun run = nvpack(c.arguments);
        EXPECT_EQ(run.status, 2) << c.arguments;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.arguments << ": " << run.err;
        // No case may leave x.vpf behind, including the ones that fail only after reading the
        // folder.
        EXPECT_FALSE(std::filesystem::exists(path("x.vpf"))) << c.arguments;
    }
}

// Each update goes into the next free updateN.vpf, and the engine, opening the folder, reads the
// newest data for a name.
TEST_F(NvpackTest, UpdateTakesTheNextSlotAndWins) {
    game_.write_file("v1/nvbin/nvt00000.vbn", test::bytes_of("first"));
    game_.write_file("v2/nvbin/nvt00000.vbn", test::bytes_of("second"));
    game_.write_file("v3/nvbin/nvt00000.vbn", test::bytes_of("third"));
    std::filesystem::create_directories(path("game"));
    ASSERT_EQ(nvpack("create " + path("game/data.vpf") + " " + path("v1")).status, 0);
    ASSERT_EQ(nvpack("update " + path("game") + " " + path("v2")).status, 0);
    ASSERT_EQ(nvpack("update " + path("game") + " " + path("v3")).status, 0);
    EXPECT_TRUE(std::filesystem::exists(path("game/update1.vpf")));
    EXPECT_TRUE(std::filesystem::exists(path("game/update2.vpf")));

    // The engine's folders point at the game folder, so open_packs finds data.vpf and both
    // updates.
    game_.engine().process.program_folder = path("game/");
    game_.engine().process.project_folder = path("game/");
    ASSERT_EQ(game_.open_packs(), 0);
    FileRequest request;
    ASSERT_EQ(read_data_file(request, "nvbin\\nvt00000.vbn", true, true), read_ok);
    EXPECT_EQ(std::string(request.data.begin(), request.data.end()), "third");
}

// embed appends the archive to a copy of the executable, and embedding into a file that already
// carries an archive is refused.
TEST_F(NvpackTest, EmbeddedArchiveIsReadFromTheExecutable) {
    game_.write_file("engine.bin", test::bytes_of(std::string(5000, 'E')));
    game_.write_file("src/nvbin/nvcfg.vbn", test::bytes_of("configuration"));
    ASSERT_EQ(nvpack("embed " + path("engine.bin") + " " + path("game.bin") + " " + path("src")).status, 0);
    EXPECT_NE(nvpack("embed " + path("game.bin") + " " + path("again.bin") + " " + path("src")).status, 0);

    // The offset and distance that read_appended_data finds are copied into the process state
    // before open_packs runs.
    const AppendedData appended = read_appended_data(path("game.bin"));
    ASSERT_TRUE(appended.embedded);
    Engine& e = game_.engine();
    e.process.executable_path = path("game.bin");
    e.process.embedded_mode = true;
    e.process.appended_data_offset = appended.offset;
    e.process.pack_distance = appended.pack_distance;
    // The project folder does not exist, so the data can only come from the archive inside the
    // executable.
    e.process.project_folder = path("nowhere/");
    ASSERT_EQ(game_.open_packs(), 0);
    EXPECT_TRUE(e.process.packed_mode);
    FileRequest request;
    ASSERT_EQ(read_data_file(request, "nvbin\\nvcfg.vbn", true, true), read_ok);
    EXPECT_EQ(std::string(request.data.begin(), request.data.end()), "configuration");
}

}  // namespace
}  // namespace nv

#endif  // NERIVO_NVPACK
