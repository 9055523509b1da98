// nerivo: runs a game folder in a window, or headless.
#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "app/command_line.h"
#include "app/user_settings.h"
#include "engine/appended_data.h"
#include "engine/process_entry.h"
#include "host/headless/headless_host.h"
#include "host/process.h"
#include "host/sdl/sdl_host.h"
#include "host/termination_signals.h"

#ifndef NERIVO_VERSION
// Used when the build defines no version string of its own.
#define NERIVO_VERSION "0.0.0"
#endif

namespace {

// Prints one "nerivo: " line to stderr and returns the exit status: 2 by default, the same status
// a bad command line gets.
int fail(const std::string& message, int status = 2) {
    std::fprintf(stderr, "nerivo: %s\n", message.c_str());
    return status;
}

// The absolute game folder ending in "/", or an error when it cannot be opened.
bool resolve_game_folder(const std::string& given, std::string& folder, std::string& error) {
    // An empty argument means the default folder; any other path, relative or absolute, is handed
    // to realpath as given.
    std::string path = given;
    if (path.empty()) {
        // A game carried inside the executable lives in the executable's folder.
        const auto appended = nv::read_appended_data(nv::host::executable_path());
        path = appended.embedded ? nv::host::executable_folder() : ".";
    }
    char resolved[PATH_MAX];
    // realpath fails when the path does not exist, and it follows symbolic links, so the stored
    // folder is canonical.
    if (::realpath(path.c_str(), resolved) == nullptr) {
        error = "cannot open the game folder \"" + path + "\": " + std::strerror(errno);
        return false;
    }
    struct stat st{};
    if (::stat(resolved, &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = "the game folder \"" + path + "\" is not a folder";
        return false;
    }
    // Opening and closing the folder checks that it can be listed, so a folder without read
    // permission is reported here.
    DIR* dir = ::opendir(resolved);
    if (dir == nullptr) {
        error = "cannot read the game folder \"" + path + "\": " + std::strerror(errno);
        return false;
    }
    ::closedir(dir);
    folder = resolved;
    // The trailing slash lets file names be appended directly: "/srv/game" becomes "/srv/game/".
    if (folder.back() != '/') folder.push_back('/');
    return true;
}

// Creates each folder along the path in turn: "out/frames" makes "out/" and then "out/frames/".
// Empty parts from doubled or trailing slashes are skipped, an absolute path keeps its leading
// "/", and a folder that already exists is not an error.
bool make_folders(const std::string& path) {
    std::string partial;
    std::stringstream parts(path);
    std::string part;
    if (!path.empty() && path[0] == '/') partial = "/";
    while (std::getline(parts, part, '/')) {
        if (part.empty()) continue;
        partial += part + "/";
        if (::mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    return true;
}

// The --headless flag wins; otherwise only the exact value "headless" in NERIVO_HOST selects the
// headless host.
bool headless_requested(const nv::app::CommandLine& line) {
    if (line.headless) return true;
    const char* env = std::getenv("NERIVO_HOST");
    return env != nullptr && std::strcmp(env, "headless") == 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Installed before anything else, so a SIGTERM or SIGINT during the run is seen by
    // termination_signal at the end.
    nv::host::catch_termination_signals();
    nv::app::CommandLine line;
    std::string error;
    if (!nv::app::parse_command_line(argc, argv, line, error)) {
        std::fprintf(stderr, "nerivo: %s\n\n%s", error.c_str(), nv::app::usage_text());
        return 2;
    }
    // Help is checked before version, so giving both prints only the usage.
    if (line.help) {
        std::fputs(nv::app::usage_text(), stdout);
        return 0;
    }
    if (line.version) {
        std::printf("nerivo %s\n", NERIVO_VERSION);
        return 0;
    }

    // The engine runs inside the game folder: paths the player gave are made absolute first.
    for (std::string* path : {&line.out_folder, &line.dump_file, &line.audio_out, &line.input_file, &line.record_file}) {
        if (!path->empty()) *path = std::filesystem::absolute(*path).lexically_normal().string();
    }
    if (!line.command_trace.empty() && line.command_trace != "-")  // "-" is the standard output
        line.command_trace = std::filesystem::absolute(line.command_trace).lexically_normal().string();

    nv::LaunchOptions options;
    if (!resolve_game_folder(line.game_folder, options.game_folder, error)) return fail(error);
    options.argv0 = argv[0];
    options.script_args = line.script_args;
    // Both reach the scripts as leading arguments. Because info is inserted second, "--info" comes
    // before "--settings" when both are given.
    if (line.settings) options.script_args.insert(options.script_args.begin(), "--settings");
    if (line.info) options.script_args.insert(options.script_args.begin(), "--info");
    options.dump_path = line.dump_file;
    options.trace = line.trace;
    options.watch = line.watch;
    options.command_trace_path = line.command_trace;
    std::vector<std::string> warnings;
    const nv::app::UserSettings settings = nv::app::read_user_settings(nv::app::user_settings_path(), warnings);
    for (const std::string& warning : warnings) std::fprintf(stderr, "nerivo: %s\n", warning.c_str());
    options.project_compiler = line.project_compiler || settings.project_compiler;
    // The restart command is the executable, the recorded host options and the resolved absolute
    // game folder, so it does not depend on the current folder.
    options.restart_command.push_back(nv::host::executable_path());
    options.restart_command.insert(options.restart_command.end(), line.host_options.begin(),
                                   line.host_options.end());
    options.restart_command.push_back(options.game_folder);

    const bool capturing = !line.capture.empty() || line.capture_last;
    const std::string out_folder = line.out_folder.empty() ? "." : line.out_folder;
    // The output folder is created only when frames are captured; --out alone creates nothing.
    if (capturing && !make_folders(out_folder)) {
        return fail("cannot create the folder \"" + out_folder + "\" for captured frames");
    }
    std::unique_ptr<nv::host::Host> host;
    nv::host::HeadlessHost* headless = nullptr;
    nv::host::SdlHost* windowed = nullptr;
    if (headless_requested(line)) {
        if (!line.record_file.empty()) return fail("--record records a play in a window; headless runs take --input");
        nv::host::HeadlessOptions h;
        h.frames = line.frames;
        h.capture = line.capture;
        h.capture_last = line.capture_last;
        h.real_clock = line.real_clock;
        // A desktop_width above 0 means the parser also set a height, so both are copied together;
        // otherwise the host's default desktop stays.
        if (line.desktop_width > 0) {
            h.desktop.width = line.desktop_width;
            h.desktop.height = line.desktop_height;
        }
        h.audio_out = line.audio_out;
        h.out_folder = out_folder;
        if (!line.input_file.empty()) {
            std::ifstream in(line.input_file, std::ios::binary);
            if (!in) return fail("cannot read the input file \"" + line.input_file + "\"");
            std::stringstream text;
            text << in.rdbuf();
            if (!nv::host::parse_input_script(text.str(), h.input, error)) {
                return fail(line.input_file + ": " + error);
            }
            // A recording names the desktop it was made on; --desktop still wins.
            for (const nv::host::ScriptedInput& in : h.input.timed) {
                if (in.kind == nv::host::ScriptedInput::Kind::desktop && line.desktop_width == 0) {
                    h.desktop.width = in.x;
                    h.desktop.height = in.y;
                }
            }
        }
        auto owned = std::make_unique<nv::host::HeadlessHost>(std::move(h));
        // A non-empty audio_out_error from the new host ends the process before the game runs.
        if (!owned->audio_out_error().empty()) return fail(owned->audio_out_error());
        headless = owned.get();
        host = std::move(owned);
    } else {
        auto owned = nv::host::SdlHost::create(error);
        if (!owned) {
            return fail(error + "\n(use --headless to run without a display)");
        }
        // --record is only possible here, since the headless branch refuses it.
        if (!line.record_file.empty() && !owned->record_input(line.record_file, error)) return fail(error);
        if (capturing) owned->capture_frames({line.capture, line.capture_last, out_folder});
        windowed = owned.get();
        host = std::move(owned);
    }

    const int status = nv::run_process(*host, options);
    // The sound file and the captured frames are finished after the run returns, whatever its
    // status, and only on the host that was made.
    if (headless != nullptr && !line.audio_out.empty() && !headless->finish_audio_out()) {
        std::fprintf(stderr, "nerivo: writing the sound to %s failed\n", line.audio_out.c_str());
    }
    std::size_t captured = 0;
    if (headless != nullptr) {
        headless->finish_capture();
        captured = headless->captured_files().size();
    }
    if (windowed != nullptr) {
        windowed->finish_run();
        captured = windowed->captured_files().size();
    }
    if (captured > 0) std::fprintf(stderr, "nerivo: wrote %zu captured frame(s) to %s\n", captured, out_folder.c_str());
    // Ended by SIGTERM or SIGINT: the status a shell reports for a process the signal killed.
    if (const int signal = nv::host::termination_signal(); signal != 0) return 128 + signal;
    return status;
}
