// nvpack bundle: a folder that players on other systems run as it is. The bundle is played in a
// clean environment, where no system copy of the libraries it carries can be found, and must
// show and sound exactly like the game run from its folder by the engine as built.
#ifdef NERIVO_NVPACK

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "engine/appended_data.h"
#include "host/headless/png_writer.h"
#include "storage/pack_file.h"
#include "storage/pack_reader.h"
#include "storage/pack_writer.h"
#include "support/picture_files.h"
#include "support/run_program.h"
#include "support/test_engine.h"

namespace nv {
namespace {

namespace fs = std::filesystem;
using test::quoted;
using test::run_program;

const std::string nvpack_exe = NERIVO_NVPACK;

// A temporary folder removed with everything in it: a bundle carries fonts of tens of MiB.
class Scratch {
public:
    Scratch() : root_(test::make_temp_folder("bundle")) {}
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    std::string operator/(const std::string& relative) const { return root_ + relative; }

private:
    std::string root_;
};

void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

void write_text(const std::string& path, const std::string& text) {
    write_file(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::vector<std::uint8_t> file_bytes(const std::string& path) {
    const std::string text = test::file_text(path);
    return {text.begin(), text.end()};
}

// The entries of the archive appended to a bundle's program, by name.
std::map<std::string, std::vector<std::uint8_t>> embedded_entries(const std::string& program) {
    std::map<std::string, std::vector<std::uint8_t>> entries;
    const AppendedData appended = read_appended_data(program);
    EXPECT_TRUE(appended.embedded) << program;
    PackFile file;
    pack::ArchiveListing listing;
    std::string error;
    if (!file.open_path(program, std::uint64_t{appended.offset} + appended.pack_distance) ||
        !pack::read_archive_listing(file, listing, error)) {
        ADD_FAILURE() << "no archive in " << program << ": " << error;
        return entries;
    }
    for (const pack::DirectoryEntry& e : listing.entries) {
        std::vector<std::uint8_t> data;
        EXPECT_EQ(pack::read_entry_data(file, e, data).result, pack::EntryReadResult::ok) << e.name;
        entries[e.name] = std::move(data);
    }
    return entries;
}

// The folders the engine's libraries are loaded from on this machine.
std::set<std::string> library_folders() {
    std::set<std::string> folders;
    std::istringstream lines(run_program("ldd " + quoted(NERIVO_EXE)).output);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t arrow = line.find("=> /");
        if (arrow == std::string::npos) continue;
        const std::string path = line.substr(arrow + 3, line.find(" (") - arrow - 3);
        folders.insert(fs::path(path).parent_path().string());
    }
    return folders;
}

// A shell script that runs its arguments as a player's machine without the development
// packages would: in a private mount namespace where every system copy of a library the bundle
// carries reads as an empty file and the system's font folders are empty, with an empty
// environment.
std::string clean_environment_script(const Scratch& scratch, const std::string& bundle) {
    const std::string empty = scratch / "empty";
    write_text(empty, "");
    std::string s = "set -e\n";
    for (const std::string& folder : library_folders()) {
        s += "for lib in " + quoted(bundle) + "/lib/*; do\n"
             "  f=" + quoted(folder) + "/$(basename \"$lib\")\n"
             "  if [ -e \"$f\" ]; then mount --bind " + quoted(empty) + " \"$(readlink -f \"$f\")\"; fi\n"
             "done\n";
    }
    for (const char* fonts : {"/usr/share/fonts", "/usr/local/share/fonts", "/var/cache/fontconfig"}) {
        if (fs::is_directory(fonts)) s += std::string("mount -t tmpfs tmpfs ") + fonts + "\n";
    }
    fs::create_directories(scratch / "home");
    // A sanitizer build's leak check would report the font library's own allocations, which
    // it keeps until exit; nothing else of the sanitizer is turned off.
    s += "cd /\nexec env -i HOME=" + quoted(scratch / "home") +
         " LD_LIBRARY_PATH= ASAN_OPTIONS=detect_leaks=0 \"$@\"\n";
    const std::string script = scratch / "clean.sh";
    write_text(script, s);
    return script;
}

// Why the clean environment cannot be made here, or "" when it can.
std::string clean_environment_missing() {
    if (::geteuid() != 0) return "making a clean environment needs root (a mount namespace)";
    if (run_program("unshare -m true").status != 0) return "unshare -m is not available here";
    return {};
}

TEST(NvpackBundle, PlaysInACleanEnvironmentAsTheGameDoesFromItsFolder) {
    const std::string missing = clean_environment_missing();
    if (!missing.empty()) GTEST_SKIP() << missing;
    const Scratch scratch;
    const std::string game = scratch / "demo";
    fs::copy(std::string(NERIVO_SOURCE_DIR) + "/demo", game, fs::copy_options::recursive);
    fs::remove_all(game + "/nvbin");
    const std::string bundle = scratch / "bundle";
    const auto made = run_program(quoted(nvpack_exe) + " bundle " + quoted(game) + " " + quoted(bundle));
    ASSERT_EQ(made.status, 0) << made.output;

    const std::string play = " --headless --frames 2400 --capture 60,180,460,700 --input " +
                             quoted(game + "/playthrough.input");
    const auto as_built = run_program(quoted(NERIVO_EXE) + play + " --out " + quoted(scratch / "built") +
                                      " --audio-out " + quoted(scratch / "built/sound.wav") + " --dump " +
                                      quoted(scratch / "built/state.json") + " " + quoted(game));
    ASSERT_EQ(as_built.status, 0) << as_built.output;

    const std::string clean = "unshare -m sh " + quoted(clean_environment_script(scratch, bundle)) + " ";
    // The environment is clean indeed: the engine as built finds none of its libraries there.
    EXPECT_NE(run_program(clean + quoted(NERIVO_EXE) + " --version").status, 0);
    const auto bundled = run_program(clean + quoted(bundle + "/demo") + play + " --out " + quoted(scratch / "clean") +
                                     " --audio-out " + quoted(scratch / "clean/sound.wav") + " --dump " +
                                     quoted(scratch / "clean/state.json"));
    ASSERT_EQ(bundled.status, 0) << bundled.output;

    // It plays to its end, as the game does: the same frames (text drawn with the bundle's own
    // fonts), the same sound (the music decoded by the bundle's libvorbis).
    const std::string state = test::file_text(scratch / "clean/state.json");
    EXPECT_NE(state.find("\"fatal_error\": false"), std::string::npos) << state.substr(0, 400);
    EXPECT_EQ(state.find("\"frame_steps\": 2400"), std::string::npos) << "the demo ends by itself";
    for (const char* file : {"frame_00060.png", "frame_00180.png", "frame_00460.png", "frame_00700.png", "sound.wav"}) {
        const std::vector<std::uint8_t> expected = file_bytes(scratch / ("built/" + std::string(file)));
        ASSERT_FALSE(expected.empty()) << file;
        EXPECT_TRUE(file_bytes(scratch / ("clean/" + std::string(file))) == expected) << file << " differs";
    }
}

// What the bundle's game holds is what the engine reads from the game folder (loose files over
// archive entries, update packs over the rest), without the author's own files; the folder holds
// the program with its run path, the libraries it needs but not the system's, a desktop entry
// and an icon; the launcher starts the game from anywhere.
TEST(NvpackBundle, CarriesWhatTheGameReadsAndWhatThePlayerNeeds) {
    const Scratch scratch;
    const std::string game = scratch / "my game";
    const std::vector<std::uint8_t> red = test::solid_bmp(300, 200, 0xE02020);
    const std::vector<std::uint8_t> blue = test::solid_bmp(300, 200, 0x2020E0);
    const std::vector<std::uint8_t> green = test::solid_bmp(200, 200, 0x20E020);
    const std::vector<std::uint8_t> yellow = test::solid_bmp(200, 200, 0xE0E020);
    const std::vector<std::uint8_t> readme = {'p', 'a', 'c', 'k', 'e', 'd'};
    write_text(game + "/project.cfg", "title = \"小さな試験\"\n");
    write_text(game + "/scripts/main.nvs", "*SYSTEM_START\n    end_engine\n");
    write_text(game + "/include/common.nvi", "; included by scripts\n");
    write_file(game + "/cg/bg.bmp", red);
    std::string error;
    ASSERT_TRUE(pack::write_archive(game + "/data.vpf",
                                    {{"cg\\bg.bmp", blue, {}}, {"cg\\old.bmp", green, {}}, {"readme.txt", readme, {}}},
                                    error)) << error;
    fs::create_directories(game + "/pac");
    fs::create_directories(game + "/notes");
    ASSERT_TRUE(pack::write_archive(game + "/pac/update1.vpf", {{"cg\\old.bmp", yellow, {}}}, error)) << error;
    // An archive outside the folders the engine searches is data like any other file.
    ASSERT_TRUE(pack::write_archive(game + "/notes/other.vpf", {{"x.txt", readme, {}}}, error)) << error;
    for (const char* author_file : {"nvcfg.dat", "save/s001.sd", ".git/config", "system/NVCom/NVCom", "cg/.hidden.txt"}) {
        write_text(game + "/" + author_file, "the author's");
    }

    const std::string bundle = game + "/dist";  // inside the game folder, as authors tend to put it
    const auto made = run_program(quoted(nvpack_exe) + " bundle " + quoted(game) + " " + quoted(bundle));
    ASSERT_EQ(made.status, 0) << made.output;
    EXPECT_TRUE(fs::exists(game + "/nvbin/nvcfg.vbn")) << "the scripts are compiled into the game folder";

    std::map<std::string, std::vector<std::uint8_t>> entries = embedded_entries(bundle + "/my-game.x86_64");
    EXPECT_TRUE(entries.count("nvbin\\nvcfg.vbn"));
    std::set<std::string> data_names;
    for (const auto& [name, data] : entries) {
        if (name.rfind("nvbin\\", 0) != 0) data_names.insert(name);
    }
    EXPECT_EQ(data_names, (std::set<std::string>{"cg\\bg.bmp", "cg\\old.bmp", "readme.txt", "notes\\other.vpf"}));
    EXPECT_TRUE(entries["cg\\bg.bmp"] == red) << "the loose file wins over the archive's entry";
    EXPECT_TRUE(entries["cg\\old.bmp"] == yellow) << "the update pack wins over the archive";

    for (const char* file : {"my-game", "my-game.x86_64", "my-game.desktop", "my-game.png", "add-to-menu", "README.txt",
                             "lib/libSDL2-2.0.so.0", "lib/libvorbis.so.0", "lib/libogg.so.0", "lib/libpng16.so.16",
                             "lib/libfontconfig.so.1", "lib/libnerivo-video.so"}) {
        EXPECT_TRUE(fs::exists(bundle + "/" + file)) << file;
    }
    for (const char* system_library : {"libc.so.6", "libm.so.6", "libstdc++.so.6", "libX11.so.6", "libasound.so.2"}) {
        EXPECT_FALSE(fs::exists(bundle + "/lib/" + system_library)) << system_library;
    }
    const std::string dynamic = run_program("readelf -d " + quoted(bundle + "/my-game.x86_64")).output;
    EXPECT_NE(dynamic.find("(RPATH)              Library rpath: [$ORIGIN/lib]"), std::string::npos) << dynamic;
    EXPECT_EQ(dynamic.find("RUNPATH"), std::string::npos) << dynamic;

    const std::string entry = test::file_text(bundle + "/my-game.desktop");
    for (const char* line : {"[Desktop Entry]\n", "\nType=Application\n", "\nName=小さな試験\n", "\nCategories=Game;\n",
                             "\nIcon=my-game.png\n", "\nExec=sh -c \"exec \\\\\"\\\\$(dirname \\\\\"\\\\$0\\\\\")/my-game\\\\\"\" %k\n"}) {
        EXPECT_NE(entry.find(line), std::string::npos) << line << "\n" << entry;
    }
    // The icon is made from the game's first large picture, as the game shows it.
    std::vector<std::uint8_t> icon;
    int width = 0, height = 0;
    ASSERT_TRUE(host::read_png(bundle + "/my-game.png", icon, width, height));
    EXPECT_EQ(width, 256);
    EXPECT_EQ(height, 256);
    const std::uint8_t* middle = &icon[(128 * 256 + 128) * 4];
    EXPECT_GT(middle[2], 200) << "red, from the loose cg/bg.bmp";
    EXPECT_LT(middle[0], 60);

    const auto played = run_program("cd / && " + quoted(bundle + "/my-game") + " --headless --frames 60");
    EXPECT_EQ(played.status, 0) << played.output;
}

// An engine linked without a run path gets one written by nvpack (into the padding after its
// string table) that the loader follows, also for the libraries' own needs (libogg, needed by
// libvorbis).
TEST(NvpackBundle, GivesAnEngineWithoutARunPathOne) {
    const Scratch scratch;
    const std::string engine = NERIVO_INSTANCE_PROBE;  // linked like the engine, without a run path
    ASSERT_EQ(run_program("readelf -d " + quoted(engine)).output.find("PATH"), std::string::npos);
    write_text(scratch / "game/main.nvs", "*SYSTEM_START\n    end_engine\n");
    const std::string bundle = scratch / "bundle";
    const auto made = run_program(quoted(nvpack_exe) + " bundle " + quoted(scratch / "game") + " " + quoted(bundle) +
                                  " --engine " + quoted(engine) + " --no-fonts");
    ASSERT_EQ(made.status, 0) << made.output;
    const std::string found = run_program("ldd " + quoted(bundle + "/game.x86_64")).output;
    for (const char* library : {"libpng16.so.16", "libvorbis.so.0", "libogg.so.0"}) {
        EXPECT_NE(found.find(std::string(library) + " => " + bundle + "/lib/" + library), std::string::npos)
            << library << "\n" << found;
    }
    EXPECT_FALSE(fs::exists(bundle + "/fonts"));
}

TEST(NvpackBundle, BadInputGivesAMessageAndLeavesNothing) {
    const Scratch scratch;
    const std::string game = scratch / "game";
    write_text(game + "/main.nvs", "*SYSTEM_START\n    end_engine\n");
    write_text(scratch / "broken/main.nvs", "*SYSTEM_START\n    no_such_command 1\n");
    fs::create_directories(scratch / "nothing");
    write_text(scratch / "full/keep.txt", "mine");
    write_text(scratch / "icon.png", "not a picture");
    write_text(scratch / "engine.sh", "#!/bin/sh\n");
    const std::string out = scratch / "out";
    struct Case {
        std::string arguments;
        std::string message;
    };
    const Case cases[] = {
        {quoted(scratch / "missing") + " " + quoted(out), "cannot open the game folder"},
        {quoted(game) + " " + quoted(scratch / "full"), "is not an empty folder"},
        {quoted(game) + " " + quoted(out) + " --icon " + quoted(scratch / "icon.png"), "is not a PNG file"},
        {quoted(scratch / "nothing") + " " + quoted(out), "holds no compiled game"},
        {quoted(scratch / "broken") + " " + quoted(out), "does not compile"},
        {quoted(game) + " " + quoted(out) + " --engine " + quoted(scratch / "engine.sh"), "it is not an ELF file"},
        {quoted(game) + " " + quoted(out) + " --engine " + quoted(scratch / "none"), "cannot read the engine"},
        {quoted(game) + " " + quoted(out) + " --name", "--name needs a value"},
        {quoted(game), "wrong number of arguments for bundle"},
    };
    for (const Case& c : cases) {
        const auto run = run_program(quoted(nvpack_exe) + " bundle " + c.arguments);
        EXPECT_EQ(run.status, 2) << c.arguments << "\n" << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.arguments << "\n" << run.output;
        EXPECT_FALSE(fs::exists(out)) << c.arguments;
    }
    EXPECT_EQ(test::file_text(scratch / "full/keep.txt"), "mine");
}

}  // namespace
}  // namespace nv

#endif  // NERIVO_NVPACK
