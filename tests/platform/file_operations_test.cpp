// The file command's work on its own: memory file groups, existence and size queries, folders,
// copies, save file deletion, the moved save folder, program starts and registered programs.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "host/encoding.h"
#include "host/process.h"
#include "platform/file_operations.h"
#include "platform/file_paths.h"
#include "platform/file_queries.h"
#include "platform/memory_file_groups.h"
#include "storage/save_folder.h"
#include "support/game_folder.h"
#include "support/run_program.h"

namespace nv {
namespace {

namespace fs = std::filesystem;
using test::bytes_of;
using test::GameFolder;

bool is_folder(const std::string& path) { return fs::is_directory(path); }
bool is_file(const std::string& path) { return fs::is_regular_file(path); }

std::string data_of(const MemoryFile& f) { return {f.data.begin(), f.data.end()}; }

TEST(MemoryFileGroups, KeepTheLast512AndMoveAHeldFileWithoutReadingIt) {
    GameFolder game;
    Engine& e = game.engine();
    const auto name = [](int i) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "p%03d", i);
        return std::string(buf);
    };
    std::uint64_t expected_bytes = 0;
    for (int i = 0; i <= 512; ++i) {
        const std::string content = "picture " + std::to_string(i);
        game.write_file("cg/" + name(i) + ".png", bytes_of(content));
        if (i > 0) expected_bytes += content.size();
    }
    for (int i = 0; i <= 512; ++i) ASSERT_EQ(register_memory_file(e, 0, "cg/" + name(i), ProbeKind::image), 0) << i;
    const auto& group = e.storage.memory_files[0];
    ASSERT_EQ(group.size(), 512u);
    EXPECT_EQ(group.front().name, "cg\\p001.png");  // p000 was dropped for p512
    EXPECT_EQ(group.back().name, "cg\\p512.png");
    EXPECT_EQ(group.back().type, FileType::png);
    EXPECT_EQ(memory_group_bytes(e, 0), expected_bytes);

    // A held file moves to the end as it is: the changed file on disk is not read.
    game.write_file("cg/p100.png", bytes_of("changed on disk"));
    ASSERT_EQ(register_memory_file(e, 0, "CG/P100", ProbeKind::image), 0);
    ASSERT_EQ(group.size(), 512u);
    EXPECT_EQ(group.back().name, "cg\\p100.png");
    EXPECT_EQ(data_of(group.back()), "picture 100");
    EXPECT_EQ(group[98].name, "cg\\p099.png");
    EXPECT_EQ(group[99].name, "cg\\p101.png");
    EXPECT_EQ(memory_group_bytes(e, 0), expected_bytes);

    // Every read looks in the groups first.
    FileRequest request;
    ASSERT_EQ(read_data_file(request, "cg\\p100.png", false, true), 0);
    EXPECT_EQ(std::string(request.data.begin(), request.data.end()), "picture 100");

    // Another group gets its own copy; a name the probe cannot find changes nothing.
    ASSERT_EQ(register_memory_file(e, 1, "cg/p100", ProbeKind::image), 0);
    ASSERT_EQ(e.storage.memory_files[1].size(), 1u);
    EXPECT_EQ(data_of(e.storage.memory_files[1][0]), "picture 100");
    EXPECT_EQ(register_memory_file(e, 1, "cg/none", ProbeKind::image), 1);
    EXPECT_EQ(register_memory_file(e, 4, "cg/p100", ProbeKind::image), -1);
    EXPECT_EQ(e.storage.memory_files[1].size(), 1u);
    EXPECT_FALSE(e.quit_request);
}

TEST(MemoryFileGroups, SoundsAreFoundByTheSoundProbe) {
    GameFolder game;
    game.write_file("se/click.wav", bytes_of("RIFF"));
    ASSERT_EQ(register_memory_file(game.engine(), 2, "se/click", ProbeKind::sound), 0);
    ASSERT_EQ(game.engine().storage.memory_files[2].size(), 1u);
    EXPECT_EQ(game.engine().storage.memory_files[2][0].name, "se\\click.wav");
    EXPECT_EQ(game.engine().storage.memory_files[2][0].type, FileType::wav);
    EXPECT_EQ(register_memory_file(game.engine(), 2, "se/click", ProbeKind::image), 1);
}

TEST(FileQueries, ExistenceByKind) {
    GameFolder game;
    game.write_file("bg01.gif", bytes_of("GIF89a"));
    game.write_file("a.txt", bytes_of("text"));
    game.write_file("se.wav", bytes_of("RIFF"));
    game.write_file("Sub/inner.txt", bytes_of("x"));
    game.write_pack("data.vpf", {{"pk01.gif", bytes_of("GIF89a"), {}}, {"voice.ogg", bytes_of("OggS"), {}}});
    ASSERT_EQ(game.open_packs(), 0);
    struct Case {
        FileKind kind;
        const char* name;
        bool exists;
    };
    const Case cases[] = {
        {FileKind::image, "bg01", true},       // only bg01.gif, a loose file
        {FileKind::image, "pk01", true},       // only pk01.gif, in a pack
        {FileKind::image, "bg01.gif", true},   // the name as given
        {FileKind::image, "bg02", false},
        {FileKind::image, "se", false},        // a sound is no image
        {FileKind::sound, "se", true},
        {FileKind::sound, "voice", true},
        {FileKind::sound, "bg01", false},
        {FileKind::file, "bg01", false},       // a file is found only by its exact name
        {FileKind::file, "bg01.gif", true},
        {FileKind::file, "pk01.gif", true},
        {FileKind::folder, "a.txt", false},    // a file is no folder
        {FileKind::folder, "sub", true},       // letter case ignored on disk
        {FileKind::folder, "nothing", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(file_exists(game.engine(), c.kind, c.name), c.exists) << c.name << " kind " << static_cast<int>(c.kind);
    }
}

TEST(FileQueries, SizeIsTheWholeSixtyFourBitSizeOfAFile) {
    GameFolder game;
    game.write_file("small.bin", bytes_of("12345"));
    {
        std::ofstream big(game.root() + "big.bin");
    }
    constexpr std::uint64_t big_size = 5ull << 30;  // a sparse file of 5 GiB
    ASSERT_EQ(::truncate((game.root() + "big.bin").c_str(), static_cast<off_t>(big_size)), 0);
    fs::create_directory(game.root() + "folder");
    EXPECT_EQ(file_size(game.engine(), FileKind::file, "small.bin"), 5u);
    EXPECT_EQ(file_size(game.engine(), FileKind::file, "big.bin"), big_size);
    EXPECT_EQ(file_size(game.engine(), FileKind::file, "folder"), 0u);
    EXPECT_EQ(file_size(game.engine(), FileKind::file, "missing.bin"), 0u);
    EXPECT_EQ(file_size(game.engine(), FileKind::image, "small.bin"), 0u);  // only the kind file has a size
}

TEST(FileOperations, FolderIsCreatedLevelByLevel) {
    GameFolder game;
    const std::string root = game.root();
    EXPECT_EQ(folder_name("A/B/c"), "a\\b\\c\\");
    EXPECT_EQ(folder_name("a\\b\\"), "a\\b\\");
    make_folder_levels(game.engine(), folder_name("a/b/c"));
    EXPECT_TRUE(is_folder(root + "a"));
    EXPECT_TRUE(is_folder(root + "a/b"));
    EXPECT_TRUE(is_folder(root + "a/b/c"));

    // An existing level is used as the disk spells it; Shift-JIS names are made in UTF-8.
    fs::create_directory(root + "Data");
    make_folder_levels(game.engine(), folder_name(host::utf8_to_sjis("DATA/セーブ/x")));
    EXPECT_TRUE(is_folder(root + "Data/セーブ/x"));
    EXPECT_FALSE(is_folder(root + "data"));
    // A "\" that is the second byte of a two-byte character ends no level: "ソ" is 0x83 0x5C.
    make_folder_levels(game.engine(), folder_name(host::utf8_to_sjis("ソフト")));
    EXPECT_TRUE(is_folder(root + "ソフト"));
}

TEST(FileOperations, DeletesOnlySaveFiles) {
    GameFolder game;
    const std::string root = game.root();
    for (const char* f : {"save/data01.sd", "save/data02.sd", "save/notes.txt", "data03.sd", "save/sub/data04.sd"})
        game.write_file(f, bytes_of("x"));
    struct Case {
        const char* name;
        const char* file;  // what the name would reach
        bool deleted;
    };
    const Case cases[] = {
        {"Save/Data01", "save/data01.sd", true},  // ".sd" appended, letter case ignored
        {"save\\data02.SD", "save/data02.sd", true},
        {"save/notes.txt", "save/notes.txt", false},  // would be notes.txt.sd
        {"data03", "data03.sd", false},               // not in the save folder
        {"save/../data03", "data03.sd", false},
        {"save/sub/data04", "save/sub/data04.sd", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(delete_save_file(game.engine(), c.name), c.deleted) << c.name;
        EXPECT_EQ(is_file(root + c.file), !c.deleted) << c.name;
    }

    fs::create_directory(root + "empty");
    EXPECT_TRUE(remove_empty_folder(game.engine(), folder_name("Empty")));
    EXPECT_FALSE(is_folder(root + "empty"));
    EXPECT_FALSE(remove_empty_folder(game.engine(), folder_name("save")));  // not empty
    EXPECT_TRUE(is_folder(root + "save"));
}

TEST(FileOperations, CopyReplacesTheDestination) {
    GameFolder game;
    game.write_file("from.txt", bytes_of("new"));
    game.write_file("to.txt", bytes_of("old and longer"));
    EXPECT_TRUE(copy_file(game.engine(), "from.txt", "to.txt"));
    EXPECT_EQ(test::file_text(game.root() + "to.txt"), "new");
    EXPECT_FALSE(copy_file(game.engine(), "missing.txt", "to.txt"));
    EXPECT_EQ(test::file_text(game.root() + "to.txt"), "new");
}

// A game folder that cannot be written keeps its saves in the user's data folder; the file
// commands reach them there under the same names.
TEST(FileOperations, MovedSaveFolderIsReachedByTheSameNames) {
    GameFolder game;
    Engine& e = game.engine();
    const std::string data = test::make_temp_folder("user-data");
    e.process.read_only_folder = true;
    e.process.data_folder = data;
    e.process.project_key = ":games:demo:nerivo";
    const std::string moved = data + "nerivo/:games:demo:nerivo/save/";
    EXPECT_EQ(save_folder(e), moved);
    EXPECT_EQ(file_command_path(e, "save\\data01.sd"), moved + "data01.sd");
    EXPECT_EQ(file_command_path(e, "saves\\data01.sd"), game.root() + "saves/data01.sd");

    make_folder_levels(e, folder_name("save/thumbs"));
    EXPECT_TRUE(is_folder(moved + "thumbs"));
    EXPECT_FALSE(is_folder(game.root() + "save"));

    std::ofstream(moved + "data01.sd") << "x";
    EXPECT_TRUE(file_exists(e, FileKind::file, "save\\data01.sd"));
    EXPECT_EQ(file_size(e, FileKind::file, "save\\data01.sd"), 1u);
    EXPECT_TRUE(delete_save_file(e, "Save/Data01"));
    EXPECT_FALSE(is_file(moved + "data01.sd"));
    EXPECT_FALSE(file_exists(e, FileKind::file, "save\\data01.sd"));
    fs::remove_all(data);
}

TEST(FileOperations, CommandLineWords) {
    struct Case {
        const char* parameters;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"", {}},
        {"  a  b\tc ", {"a", "b", "c"}},
        {"\"two words\" x", {"two words", "x"}},
        {"pre\"fix and\"post", {"prefix andpost"}},
        {"\"\"", {""}},
        {"say \\\"hi\\\"", {"say", "\"hi\""}},
    };
    for (const Case& c : cases) EXPECT_EQ(command_line_words(c.parameters), c.words) << c.parameters;
    EXPECT_EQ(command_line_words(host::utf8_to_sjis("名前 \"ソフト 2\"")),
              (std::vector<std::string>{"名前", "ソフト 2"}));
}

void write_program(const std::string& path, const std::string& body) {
    std::ofstream(path) << "#!/bin/sh\n" << body;
    ::chmod(path.c_str(), 0755);
}

TEST(FileOperations, StartsAProgramWithItsParametersAndWaitsForIt) {
    GameFolder game;
    const std::string root = game.root();
    // The program writes its arguments one a line, then sleeps a little so that only a real
    // wait sees the file complete.
    write_program(root + "tool.sh", "for a in \"$@\"; do echo \"$a\" >> \"$(dirname \"$0\")/args.part\"; done\n"
                                    "sleep 0.2\nmv \"$(dirname \"$0\")/args.part\" \"$(dirname \"$0\")/args.txt\"\n");
    ASSERT_TRUE(start_program_or_document(game.engine(), "Tool.sh", "\"two words\" $HOME;x", true));
    EXPECT_EQ(test::file_text(root + "args.txt"), "two words\n$HOME;x\n");
    EXPECT_FALSE(start_program_or_document(game.engine(), "missing\\tool.sh", "", true));
    EXPECT_FALSE(start_program_or_document(game.engine(), "", "", true));
}

// Sets environment variables for the life of the object.
class Environment {
public:
    void set(const char* name, const std::string& value) {
        const char* old = std::getenv(name);
        saved_.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name, value.c_str(), 1);
    }
    ~Environment() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) {
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                ::unsetenv(it->first.c_str());
            }
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// xdg-mime stands in here for the desktop's own: it answers text/plain for files and
// viewer.desktop for that type, and the desktop file names the program.
TEST(FileQueries, RegisteredProgramComesFromTheDesktopFile) {
    GameFolder game;
    const std::string root = game.root();
    fs::create_directories(root + "bin");
    fs::create_directories(root + "share/applications/vendor");
    write_program(root + "bin/xdg-mime",
                  "case \"$2\" in filetype) echo 'text/plain; charset=utf-8';;\n"
                  "default) [ \"$3\" = text/plain ] && echo vendor-viewer.desktop;; esac\n");
    write_program(root + "bin/textviewer", "exit 0\n");
    std::ofstream(root + "share/applications/vendor/viewer.desktop")
        << "[Desktop Action New]\nExec=wrong\n[Desktop Entry]\nName=Viewer\nExec = textviewer --open %f\n";
    Environment env;
    env.set("PATH", root + "bin:" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"));
    env.set("XDG_DATA_HOME", root + "share");
    env.set("XDG_DATA_DIRS", root + "none");
    game.write_file("readme.txt", bytes_of("hello"));
    fs::create_directory(root + "docs");

    EXPECT_EQ(registered_program_for(game.engine(), FileKind::file, "readme.txt"), root + "bin/textviewer");
    EXPECT_EQ(registered_program_for(game.engine(), FileKind::image, "readme.txt"), root + "bin/textviewer");
    EXPECT_EQ(registered_program_for(game.engine(), FileKind::folder, "docs"), "");
    EXPECT_EQ(registered_program_for(game.engine(), FileKind::file, "docs"), "");  // no file to open
    EXPECT_EQ(registered_program_for(game.engine(), FileKind::file, "missing.txt"), "");
}

}  // namespace
}  // namespace nv
