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
#include "support/game_folder.h"

namespace nv {
namespace {

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class NvpackTest : public ::testing::Test {
protected:
    ToolRun nvpack(const std::string& arguments) {
        const std::string out = game_.root() + "stdout.txt", err = game_.root() + "stderr.txt";
        const std::string command = std::string(NERIVO_NVPACK) + " " + arguments + " >" + out + " 2>" + err;
        ToolRun run;
        const int raw = std::system(command.c_str());
        run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        run.out = slurp(out);
        run.err = slurp(err);
        return run;
    }
    std::string path(const std::string& relative) { return game_.root() + relative; }

    // The stored bytes of entry `name` start here in the archive.
    std::uint32_t data_position(const std::string& archive, const std::string& name) {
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

TEST_F(NvpackTest, OneDamagedBlockIsRepairedAndTwoAreReported) {
    const std::vector<std::uint8_t> picture = test::sample_data(8000, 3);
    game_.write_file("src/cg/bg.png", picture);
    game_.write_file("src/nvbin/nvc.vbn", test::sample_data(30000, 4));
    for (const char* mode : {"--store", "--deflate"}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(nvpack(std::string("create ") + path("a.vpf") + " " + path("src") + " " + mode).status, 0);
        const std::uint32_t at = data_position(path("a.vpf"), "cg\\bg.png");

        flip(path("a.vpf"), at + 1030);  // block 1
        ToolRun verify = nvpack("verify " + path("a.vpf"));
        EXPECT_EQ(verify.status, 0);
        EXPECT_NE(verify.out.find("repairable             cg\\bg.png"), std::string::npos) << verify.out;
        std::filesystem::remove_all(path("out"));
        EXPECT_EQ(nvpack("extract " + path("a.vpf") + " " + path("out")).status, 0);
        EXPECT_EQ(test::bytes_of(slurp(path("out/cg/bg.png"))), picture);

        flip(path("a.vpf"), at + 10);  // block 0 as well
        verify = nvpack("verify " + path("a.vpf"));
        EXPECT_EQ(verify.status, 1);
        EXPECT_NE(verify.out.find("damaged beyond repair  cg\\bg.png"), std::string::npos) << verify.out;
        const ToolRun extract = nvpack("extract " + path("a.vpf") + " " + path("out2"));
        EXPECT_NE(extract.status, 0);
        EXPECT_NE(extract.err.find("error 104100: パックファイル中に破損ファイルが見つかりました。"), std::string::npos)
            << extract.err;
        EXPECT_NE(extract.err.find("File = cg\\bg.png"), std::string::npos) << extract.err;
    }
}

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
    game_.write_file("long/" + std::string(250, 'n') + "/x.txt", test::bytes_of("x"));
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
        EXPECT_FALSE(std::filesystem::exists(path("x.vpf"))) << c.arguments;
    }
}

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

    game_.engine().process.program_folder = path("game/");
    game_.engine().process.project_folder = path("game/");
    ASSERT_EQ(game_.open_packs(), 0);
    FileRequest request;
    ASSERT_EQ(read_data_file(request, "nvbin\\nvt00000.vbn", true, true), read_ok);
    EXPECT_EQ(std::string(request.data.begin(), request.data.end()), "third");
}

TEST_F(NvpackTest, EmbeddedArchiveIsReadFromTheExecutable) {
    game_.write_file("engine.bin", test::bytes_of(std::string(5000, 'E')));
    game_.write_file("src/nvbin/nvcfg.vbn", test::bytes_of("configuration"));
    ASSERT_EQ(nvpack("embed " + path("engine.bin") + " " + path("game.bin") + " " + path("src")).status, 0);
    EXPECT_NE(nvpack("embed " + path("game.bin") + " " + path("again.bin") + " " + path("src")).status, 0);

    const AppendedData appended = read_appended_data(path("game.bin"));
    ASSERT_TRUE(appended.embedded);
    Engine& e = game_.engine();
    e.process.executable_path = path("game.bin");
    e.process.embedded_mode = true;
    e.process.appended_data_offset = appended.offset;
    e.process.pack_distance = appended.pack_distance;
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
