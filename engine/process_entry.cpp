#include "engine/process_entry.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <optional>

#include "devtools/hot_restart.h"
#include "devtools/state_dump.h"
#include "engine/appended_data.h"
#include "engine/engine.h"
#include "engine/error_texts.h"
#include "engine/main_loop.h"
#include "host/encoding.h"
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

// How one run of the engine ended, for the process and for a hot restart.
struct RunOutcome {
    std::optional<int> status;  // the process ends with this status
    std::string changed_source; // a watched source changed: run again
    std::string label;          // where the SYSTEM thread was
    bool started = false;       // the game got as far as its first frame
};

// Waits until a source differs from `since`, keeping the window's events taken; false when the
// player closed the window or the process was asked to end meanwhile.
bool wait_for_source_change(host::Host& host, const std::string& folder, const SourceSnapshot& since) {
    for (;;) {
        host::Event event;
        while (host.poll_event(event)) {
            if (event.kind == host::EventKind::close_requested || event.kind == host::EventKind::stop ||
                event.kind == host::EventKind::terminate)
                return false;
        }
        if (!since.first_difference(SourceSnapshot(folder)).empty()) return true;
        host.sleep_ms(source_poll_ms);
    }
}

RunOutcome run_engine(host::Host& host, const LaunchOptions& options, bool first_run, const std::string& start_label) {
    RunOutcome outcome;
    Engine engine(host);
    EngineScope scope(engine);
    establish_paths(engine, options);
    engine.process.project_compiler = options.project_compiler;

    if (first_run && host.has_window_to_raise()) {
        if (const std::optional<int> status = keep_single_instance(host, engine.process)) {
            outcome.status = *status;
            return outcome;
        }
    }
    if (::chdir(engine.process.program_folder.c_str()) != 0) {
        host.trace("cannot enter the game folder " + engine.process.program_folder);
        outcome.status = 2;
        return outcome;
    }

    const AppendedData appended = read_appended_data(engine.process.executable_path);
    engine.process.appended_data_offset = appended.offset;
    engine.process.pack_distance = appended.pack_distance;
    if (appended.embedded) {
        engine.process.embedded_mode = true;
        engine.process.packed_mode = true;
        engine.process.screensaver_mode = appended.screensaver;
    }
    if (engine.process.screensaver_mode && screensaver_command_ends(options)) {
        outcome.status = 0;
        return outcome;
    }

    // The sources as compiled for this run: a change from here on restarts it.
    const SourceSnapshot sources(engine.process.program_folder);
    if (engine_init(engine, options) == 0) {
        outcome.started = true;
        if (!start_label.empty() && !start_system_thread_at(engine, start_label)) {
            host.tell_terminal("the label *" + host::sjis_to_utf8(start_label) +
                               " is gone: starting at *SYSTEM_START");
        }
        std::optional<SourceWatch> watch;
        if (options.watch && !engine.process.packed_mode) watch.emplace(engine, engine.process.program_folder, sources);
        run_main_loop(engine);
        if (watch) {
            outcome.changed_source = watch->changed_file();
            watch.reset();
        }
        if (options.watch) outcome.label = current_system_label(engine);
    }
    engine_shutdown(engine);

    if (!options.dump_path.empty()) write_state_dump(engine, options.dump_path);
    if (!outcome.changed_source.empty()) return outcome;
    // Sources that did not compile, or a game stopped by an error: in watch mode the next save
    // of a source starts it again, in the same window.
    const bool failed = !outcome.started || engine.errors.fatal_reported;
    if (failed && options.watch && !engine.process.packed_mode && !engine.info_requested) {
        host.tell_terminal("waiting for a change to the sources (--watch)");
        if (wait_for_source_change(host, engine.process.program_folder, sources)) {
            outcome.changed_source = "a source";
            return outcome;
        }
    }

    if (engine.process.restart_request && !options.restart_command.empty()) {
        host::start_program(options.restart_command);
    }
    // A fatal report ends the process with a failure status; asking for the notice does not.
    outcome.status = engine.errors.fatal_reported && !engine.info_requested ? 1 : engine.exit_code;
    return outcome;
}

}  // namespace

int run_process(host::Host& host, const LaunchOptions& options) {
    std::string label;
    for (bool first = true;; first = false) {
        const RunOutcome outcome = run_engine(host, options, first, label);
        if (outcome.status) return *outcome.status;
        // A hot restart: the next run compiles the sources again and starts where this one was.
        if (outcome.started) label = outcome.label;
        host.tell_terminal(outcome.changed_source + " changed: compiling and restarting" +
                           (label.empty() ? std::string() : " at *" + host::sjis_to_utf8(label)));
    }
}

}  // namespace nv
