// bundle: a folder that players on other Linux systems run as it is.
//
//   OUT/STEM           the launcher (sh): sets the fonts up and starts the program
//   OUT/STEM.x86_64    the engine with the game appended, run path $ORIGIN/lib
//   OUT/lib/           the shared libraries the engine needs that systems do not all have, and
//                      the engine's video module with FFmpeg's libraries
//   OUT/fonts/         the IPA fonts, their licence and a fontconfig configuration
//   OUT/licenses/      the licence notices of the libraries
//   OUT/STEM.desktop, OUT/STEM.png, OUT/add-to-menu, OUT/README.txt
//
// The game is embedded rather than put beside the program as an archive: the program then finds
// its game from its own file however it is started (a desktop entry starts it in the home
// folder), and loose files that land in the folder cannot override the game's data.
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "bundle_fonts.h"
#include "bundle_game_data.h"
#include "bundle_icon.h"
#include "bundle_texts.h"
#include "child_process.h"
#include "commands.h"
#include "elf_file.h"
#include "embedded_game.h"
#include "engine/appended_data.h"
#include "engine/default_error_texts.h"
#include "engine/engine.h"
#include "file_bytes.h"
#include "host/encoding.h"
#include "host/headless/png_writer.h"
#include "host/process.h"
#include "package_notices.h"
#include "script/formats/config_file.h"
#include "shared_libraries.h"
#include "storage/names.h"
#include "tool_host.h"

namespace nv::nvpack {

namespace {

namespace fs = std::filesystem;

constexpr const char* bundle_run_path = "$ORIGIN/lib";
// The module the engine loads to play movies, found beside it (see host/video/video_module.h).
constexpr const char* video_module_name = "libnerivo-video.so";

int fail(const std::string& message) {
    std::fprintf(stderr, "nvpack: error: %s\n", message.c_str());
    return 2;
}

void warn(const std::string& message) { std::fprintf(stderr, "nvpack: warning: %s\n", message.c_str()); }

bool write_text(const std::string& path, const std::string& text, mode_t mode = 0644) {
    return write_file_bytes(path, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, mode);
}

bool copy_file(const std::string& from, const std::string& to, mode_t mode = 0644) {
    std::vector<std::uint8_t> bytes;
    return read_file_bytes(from, bytes) && write_file_bytes(to, bytes, mode);
}

// Removes what a failed bundle wrote; the folder was empty or missing before.
class OutputFolder {
public:
    explicit OutputFolder(std::string path) : path_(std::move(path)) {}
    ~OutputFolder() {
        if (done_) return;
        std::error_code ec;
        for (const auto& item : fs::directory_iterator(path_, ec)) fs::remove_all(item.path(), ec);
        if (created_) fs::remove(path_, ec);
    }
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    // False with `error` set when it cannot be made, or holds anything already.
    bool prepare(std::string& error) {
        std::error_code ec;
        if (fs::exists(path_, ec)) {
            if (!fs::is_directory(path_, ec) || !fs::is_empty(path_, ec)) {
                error = path_ + " exists and is not an empty folder; give a new folder for the bundle";
                done_ = true;
                return false;
            }
        } else if (!fs::create_directories(path_, ec)) {
            error = "cannot create the folder " + path_ + ": " + ec.message();
            done_ = true;
            return false;
        } else {
            created_ = true;
        }
        return true;
    }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    void keep() { done_ = true; }

private:
    std::string path_;
    bool created_ = false;
    bool done_ = false;
};

// The engine's bytes with the bundle's run path: by this program's own ELF editing, else by
// patchelf when it is installed.
bool give_run_path(std::vector<std::uint8_t>& program, const std::string& scratch, std::string& error) {
    std::vector<std::uint8_t> edited = program;
    if (set_elf_run_path(edited, bundle_run_path, error)) {
        program = std::move(edited);
        return true;
    }
    const std::string own_error = error;
    if (!write_file_bytes(scratch, program, 0755)) {
        error = "cannot write " + scratch;
        return false;
    }
    const ChildRun run = run_child({"patchelf", "--force-rpath", "--set-rpath", bundle_run_path, scratch}, ChildOutput::quiet);
    ElfDynamicInfo info;
    const bool patched = run.started && run.status == 0 && read_file_bytes(scratch, edited) &&
                         read_elf_dynamic_info(edited, info, error) && info.run_path == bundle_run_path;
    std::remove(scratch.c_str());
    if (!patched) {
        error = "cannot give the engine a run path: " + own_error +
                (run.started ? "; patchelf failed as well" : "; install patchelf to do it");
        return false;
    }
    program = std::move(edited);
    return true;
}

// Compiles the game's scripts with the nvcom installed beside nvpack, as nerivo would, so that
// the bundle never carries an older compile than its sources.
int compile_game(const std::string& game_folder) {
    const std::string nvcom = host::executable_folder() + "nvcom";
    if (::access(nvcom.c_str(), X_OK) != 0) {
        return fail("the game has script sources, but no nvcom is installed beside nvpack (" + nvcom + ") to compile them");
    }
    std::printf("nvpack: compiling %s\n", game_folder.c_str());
    std::fflush(stdout);
    const ChildRun run = run_child({nvcom, "-q", game_folder}, ChildOutput::shown);
    if (!run.started) return fail("cannot start " + nvcom);
    if (run.status != 0) return fail("the game does not compile; nothing was bundled");
    return 0;
}

std::string folder_name(const std::string& path) {
    char real[PATH_MAX];
    const std::string resolved = ::realpath(path.c_str(), real) != nullptr ? real : path;
    return fs::path(resolved).filename().string();
}

}  // namespace

int bundle_game(const std::string& game_folder, const std::string& out_folder, const BundleOptions& options) {
    struct stat st{};
    if (::stat(game_folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return fail("cannot open the game folder " + game_folder);
    }
    const std::string engine_path = options.engine.empty() ? host::executable_folder() + "nerivo" : options.engine;
    std::vector<std::uint8_t> program;
    if (!read_file_bytes(engine_path, program)) {
        return fail("cannot read the engine " + engine_path + (options.engine.empty() ? " (give it with --engine)" : ""));
    }
    ElfDynamicInfo engine_info;
    std::string error;
    if (!read_elf_dynamic_info(program, engine_info, error)) return fail("the engine " + engine_path + ": " + error);
    if (read_appended_data(engine_path).offset != 0) {
        return fail(engine_path + " already carries a game; bundle with the plain engine executable");
    }
    std::vector<std::uint8_t> icon_file;
    ToolHost host;
    Engine engine(host);
    EngineScope scope(engine);
    engine.errors.table = default_error_table();
    if (!options.icon.empty()) {
        if (!read_file_bytes(options.icon, icon_file)) return fail("cannot read the icon " + options.icon);
        if (!is_readable_png(icon_file, options.icon)) return fail("the icon " + options.icon + " is not a PNG file");
    }

    OutputFolder out(out_folder);
    if (!out.prepare(error)) return fail(error);
    if (game_has_script_sources(game_folder)) {
        if (const int status = compile_game(game_folder); status != 0) return status;
    }

    // The game's data, with a picture for the icon and the title from its configuration.
    IconPicker icon;
    std::string config_title;
    const std::string archive = out / ".game.vpf.tmp";
    const int packed = pack_game_data(game_folder, out_folder, archive, options.entry,
                                      [&](const std::string& name, const std::vector<std::uint8_t>& data) {
                                          if (same_name_ignoring_case(name, "nvbin\\nvcfg.vbn")) {
                                              ConfigFile config;
                                              if (read_config_file(data, config)) config_title = config.title;
                                          }
                                          if (icon_file.empty()) icon.offer(name, data);
                                      });
    if (packed != 0) return packed;
    std::vector<std::uint8_t> archive_bytes;
    if (!read_file_bytes(archive, archive_bytes)) return fail("cannot read back " + archive);
    std::remove(archive.c_str());

    BundleNames names;
    const std::string title = host::sjis_to_utf8(config_title);
    names.title = !options.name.empty() ? options.name
                  : title.find_first_not_of(' ') != std::string::npos ? title
                                                                       : folder_name(game_folder);
    names.stem = file_stem(options.name.empty() ? folder_name(game_folder) : options.name);
    names.program = names.stem + "." + machine_name(engine_info.machine);

    // The program: the engine finding its libraries in lib/, with the game inside. The video
    // module goes to lib/ too, where the engine looks for it, with the libraries it needs.
    const std::string video_module = fs::path(engine_path).parent_path() / video_module_name;
    std::vector<std::string> modules;
    if (::access(video_module.c_str(), R_OK) == 0) {
        modules.push_back(video_module);
    } else {
        warn("no video module (" + video_module + ") beside the engine: the bundle plays no movies");
    }
    LibraryPlan libraries;
    if (!plan_shared_libraries(engine_path, engine_info, modules, libraries, error)) return fail(error);
    if (!give_run_path(program, out / ".engine.tmp", error)) return fail(error);
    if (!write_engine_with_game(program, archive_bytes, false, out / names.program, error)) return fail(error);

    std::error_code ec;
    fs::create_directories(out / "lib", ec);
    std::vector<std::string> library_paths;
    for (const SharedLibrary& library : libraries.bundled) {
        if (!copy_file(library.path, out / ("lib/" + library.name))) return fail("cannot copy " + library.path);
        library_paths.push_back(library.path);
    }
    for (const std::string& module : modules) {
        const std::string name = fs::path(module).filename().string();
        if (!copy_file(module, out / ("lib/" + name), 0755)) return fail("cannot copy " + module);
    }
    const auto notices = find_package_notices(library_paths);
    for (const SharedLibrary& library : libraries.bundled) {
        const auto notice = notices.find(library.path);
        if (notice == notices.end()) {
            warn("no licence notice found for " + library.path + "; add its licence to " + (out / "licenses") +
                 " yourself");
            continue;
        }
        fs::create_directories(out / "licenses", ec);
        if (!copy_file(notice->second, out / ("licenses/" + library.name + ".txt"))) {
            return fail("cannot copy " + notice->second);
        }
    }

    bool fonts = false;
    if (options.fonts) {
        const BundleFonts found = find_bundle_fonts();
        if (found.files.empty()) {
            warn("the IPA fonts are not installed here (Debian: fonts-ipafont); players need Japanese fonts of their own");
        } else if (found.licence.empty()) {
            warn("the IPA fonts' licence was not found beside them; the fonts are left out, and players need Japanese fonts of their own");
        } else {
            fs::create_directories(out / "fonts", ec);
            for (const std::string& file : found.files) {
                if (!copy_file(file, out / ("fonts/" + fs::path(file).filename().string()))) return fail("cannot copy " + file);
            }
            if (!copy_file(found.licence, out / "fonts/IPA_Font_License.txt") ||
                !write_text(out / "fonts/fonts.conf", bundle_fonts_conf())) {
                return fail("cannot write " + (out / "fonts"));
            }
            fonts = true;
        }
    }

    const std::string icon_path = out / (names.stem + ".png");
    if (!icon_file.empty()) {
        if (!write_file_bytes(icon_path, icon_file)) return fail("cannot write " + icon_path);
    } else {
        const CgBuffer picture = icon.icon();
        if (!host::write_png(icon_path, picture.pixels.data(), picture.width, picture.height, static_cast<int>(picture.pitch()))) {
            return fail("cannot write " + icon_path);
        }
    }
    if (!write_text(out / names.stem, launcher_script(names, fonts), 0755) ||
        !write_text(out / (names.stem + ".desktop"), desktop_entry(names), 0755) ||
        !write_text(out / "add-to-menu", add_to_menu_script(names), 0755) ||
        !write_text(out / "README.txt", player_readme(names, libraries, fonts, !notices.empty()))) {
        return fail("cannot write into " + out_folder);
    }
    out.keep();

    std::printf("nvpack: wrote %s: start the game with %s\n", out_folder.c_str(), (out / names.stem).c_str());
    std::printf("  the game: %s (%zu bytes of data)\n", names.program.c_str(), archive_bytes.size());
    std::printf("  libraries in lib/:");
    for (const SharedLibrary& library : libraries.bundled) std::printf(" %s", library.name.c_str());
    std::printf("\n  left to the player's system:");
    for (const std::string& name : libraries.from_system) std::printf(" %s", name.c_str());
    std::printf("\n");
    if (!libraries.glibc_version.empty()) {
        std::printf("  players need glibc %s or newer%s%s\n", libraries.glibc_version.c_str(),
                    libraries.libstdcxx_version.empty() ? "" : " and libstdc++ with GLIBCXX_",
                    libraries.libstdcxx_version.c_str());
    }
    std::printf("  fonts: %s\n", fonts ? "the IPA fonts, in fonts/" : "none; players need Japanese fonts");
    std::printf("  icon: %s\n", !icon_file.empty() ? options.icon.c_str()
                                : icon.found()    ? host::sjis_to_utf8(icon.name()).c_str()
                                                  : "drawn by nvpack");
    return 0;
}

}  // namespace nv::nvpack
