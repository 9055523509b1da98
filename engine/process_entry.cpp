#include "engine/process_entry.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <optional>

#include "devtools/state_dump.h"
#include "engine/appended_data.h"
#include "engine/engine.h"
#include "engine/error_texts.h"
#include "engine/main_loop.h"
#include "host/host.h"
#include "host/process.h"

namespace nv {

namespace {

std::string home_folder() {
    const char* home = std::getenv("HOME");
    return home != nullptr ? home : "/tmp";
}

void establish_paths(Engine& e, const LaunchOptions& options) {
    ProcessState& p = e.process;
    p.executable_path = host::executable_path();
    p.program_folder = options.game_folder;
    p.program_path = program_path_for(p.program_folder, p.executable_path);
    p.project_key = project_key_for(p.program_folder, p.executable_path);
    p.project_folder = p.program_folder;
    const char* data = std::getenv("XDG_DATA_HOME");
    p.data_folder = (data != nullptr && data[0] == '/') ? std::string(data) + "/"
                                                        : home_folder() + "/.local/share/";
    const char* config = std::getenv("XDG_CONFIG_HOME");
    p.registry_file = ((config != nullptr && config[0] == '/') ? std::string(config) : home_folder() + "/.config") +
                      "/nerivo/registry.reg";
    const char* documents = std::getenv("XDG_DOCUMENTS_DIR");
    p.documents_folder = (documents != nullptr && documents[0] == '/')
                             ? std::string(documents) + "/"
                             : home_folder() + "/Documents/";
}

// Screen-saver invocations: true when the command line asks the process to end here.
bool screensaver_command_ends(const LaunchOptions& options) {
    const auto& args = options.script_args;
    const auto info_box = [] {
        message_box(sjis(u8"情報"), sjis(u8"スクリーンセーバー\n\nVersion 1.00"));
    };
    if (args.empty()) {
        info_box();
        return true;
    }
    const std::string& a = args[0];
    const char letter = a.size() >= 2 && (a[0] == '/' || a[0] == '-')
                            ? static_cast<char>(std::tolower(static_cast<unsigned char>(a[1])))
                            : '\0';
    if (letter == 'c' && args.size() == 1) {
        info_box();
        return true;
    }
    // There is no preview child window to draw into on this platform.
    if (letter == 'p' && args.size() >= 2) return true;
    if (letter == 'a' && args.size() >= 2) return true;
    return false;
}

}  // namespace

std::string program_path_for(const std::string& game_folder, const std::string& executable) {
    const auto slash = executable.rfind('/');
    return game_folder + (slash == std::string::npos ? executable : executable.substr(slash + 1));
}

std::string project_key_for(const std::string& game_folder, const std::string& executable) {
    std::string key = program_path_for(game_folder, executable);
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c == '/' || c == '\\') c = ':';
    }
    return key;
}

std::string instance_key_for(const std::string& game_folder, const std::string& executable) {
    char resolved[PATH_MAX];
    std::string folder = ::realpath(game_folder.c_str(), resolved) != nullptr ? resolved : game_folder;
    if (folder.empty() || folder.back() != '/') folder.push_back('/');
    return program_path_for(folder, executable);
}

namespace {

// Keeps a windowed game to one copy. Returns the exit status when this process must end here.
std::optional<int> keep_single_instance(host::Host& host, const ProcessState& p) {
    std::string error;
    if (!host.claim_startup_guard(error)) {
        host.tell_terminal("cannot check whether the game already runs: " + error);
        return 1;
    }
    const host::InstanceClaim claim = host.claim_instance(instance_key_for(p.program_folder, p.executable_path), error);
    host.release_startup_guard();
    switch (claim) {
    case host::InstanceClaim::acquired:
        return std::nullopt;
    case host::InstanceClaim::already_running:
        host.tell_terminal("the game in " + p.program_folder + " is already running; it was brought to the front");
        return 0;
    case host::InstanceClaim::not_answering:
        host.tell_terminal("the game in " + p.program_folder +
                           " is already running but did not answer the request to come to the front");
        return 1;
    case host::InstanceClaim::failed:
        break;
    }
    host.tell_terminal("cannot check whether the game already runs: " + error);
    return 1;
}

}  // namespace

int run_process(host::Host& host, const LaunchOptions& options) {
    Engine engine(host);
    EngineScope scope(engine);
    establish_paths(engine, options);
    engine.process.project_compiler = options.project_compiler;

    if (host.has_window_to_raise()) {
        if (const std::optional<int> status = keep_single_instance(host, engine.process)) return *status;
    }
    if (::chdir(engine.process.program_folder.c_str()) != 0) {
        host.trace("cannot enter the game folder " + engine.process.program_folder);
        return 2;
    }

    const AppendedData appended = read_appended_data(engine.process.executable_path);
    engine.process.appended_data_offset = appended.offset;
    engine.process.pack_distance = appended.pack_distance;
    if (appended.embedded) {
        engine.process.embedded_mode = true;
        engine.process.packed_mode = true;
        engine.process.screensaver_mode = appended.screensaver;
    }
    if (engine.process.screensaver_mode && screensaver_command_ends(options)) return 0;

    if (engine_init(engine, options) == 0) run_main_loop(engine);
    engine_shutdown(engine);

    if (!options.dump_path.empty()) write_state_dump(engine, options.dump_path);

    if (engine.process.restart_request && !options.restart_command.empty()) {
        host::start_program(options.restart_command);
    }
    // A fatal report ends the process with a failure status; asking for the notice does not.
    if (engine.errors.fatal_reported && !engine.info_requested) return 1;
    return engine.exit_code;
}

}  // namespace nv
