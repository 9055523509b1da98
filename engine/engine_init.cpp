// engine init and engine shutdown: every subsystem brought up and torn down in a fixed order.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "devtools/command_trace.h"
#include "devtools/diagnostic_trace.h"
#include "devtools/system_report.h"
#include "engine/engine.h"
#include "engine/error_texts.h"
#include "engine/main_loop.h"
#include "engine/os_version.h"
#include "engine/process_entry.h"
#include "engine/settings_program.h"
#include "engine/subsystems.h"
#include "graphics/gpu_presentation.h"
#include "host/encoding.h"
#include "host/host.h"
#include "platform/menu_bar.h"
#include "platform/windows.h"

namespace nv {

namespace {

// Each byte is lowered through unsigned char, so bytes above 127 (as in Shift-JIS text) never
// reach std::tolower as negative values. The four-iterator std::equal returns false when the
// lengths differ, so "/INFO" matches "/info" but "/inf" does not.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace

// Slot 0 holds the program name and the later slots hold the script arguments, each converted from
// UTF-8 to Shift-JIS. Every slot is rewritten, so values from an earlier fill never stay behind.
void fill_argument_table(Engine& e, const LaunchOptions& options) {
    e.process.arguments[0] = host::utf8_to_sjis(options.argv0);
    // The count is capped at argument_slots - 1, the number of slots after the program name. For
    // example, twelve script arguments give the cap as the count, and the extras are dropped
    // below.
    e.process.argument_count = static_cast<int>(std::min<std::size_t>(options.script_args.size(), argument_slots - 1));
    for (int i = 1; i < argument_slots; ++i) {
        const auto index = static_cast<std::size_t>(i - 1);
        // A ninth argument and beyond are ignored; a missing one reads as "".
        e.process.arguments[static_cast<std::size_t>(i)] =
            index < options.script_args.size() ? host::utf8_to_sjis(options.script_args[index])
                                               : std::string();
    }
}

namespace {

void probe_system(Engine& e) {
    e.process.os_version_code = os_version_code(std::nullopt);  // not a Windows build
    // hardware_concurrency may return 0 when the count is unknown, so at least 1 is used, and at
    // most 255.
    const unsigned cpus = std::max(1u, std::thread::hardware_concurrency());
    e.process.processor_count = static_cast<int>(std::min(cpus, 255u));
    // This reads user_config, so read_user_configuration must run before probe_system, as
    // engine_init does.
    e.process.worker_count = std::min(e.process.processor_count, e.user_config.max_workers);
    const host::DesktopInfo desktop = e.host.desktop();
    e.process.desktop_width = desktop.width;
    e.process.desktop_height = desktop.height;
    e.process.desktop_bit_depth = desktop.bit_depth;
    // Rates below 60, including 0 from a host that cannot tell, are stored as -1.
    e.process.desktop_refresh = desktop.refresh < 60 ? -1 : desktop.refresh;
}

void build_engine_tables(Engine& e) {
    e.process.version_marker = "revviren";
    // The engine's own generator is seeded from the host's millisecond clock. C rand is seeded
    // separately from the wall clock in seconds.
    e.random.seed(e.host.now_ms());
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    // The blend tables are not built here: the processor's routines compute most modes without
    // them, and pixel_tables() builds them the first time a routine reads one.
}

// Saves go elsewhere when the game folder cannot be written.
bool folder_is_writable(const std::string& folder) {
    // The probe file is named by appending to folder, so folder must already end in a separator
    // for the file to land inside it.
    std::string pattern = folder + "iniXXXXXX";
    // mkstemp replaces the trailing six X characters and creates the file exclusively. Any
    // failure, whether permissions or a missing folder, counts as not writable.
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(pattern.c_str());
    return true;
}

// Sets the client size from the screen size; -1 when the screen cannot be allocated.
int set_up_screen_geometry(Engine& e) {
    WindowRecord& w = e.windows[0];
    w.screen_width = e.config.screen_width;
    w.screen_height = e.config.screen_height;
    // Only a configured 0×0 means "use the desktop size". A size with just one zero is kept as
    // configured.
    if (w.screen_width == 0 && w.screen_height == 0) {
        w.screen_width = e.process.desktop_width;
        w.screen_height = e.process.desktop_height;
    }
    // Screensaver mode always takes the desktop size, overriding the configuration.
    if (e.process.screensaver_mode) {
        w.screen_width = e.process.desktop_width;
        w.screen_height = e.process.desktop_height;
    }
    // A screen larger than the desktop in either dimension gets a half-desktop client area. For
    // example, a 2560×1440 screen on a 1920×1080 desktop gives a 960×540 client, while the screen
    // size stays 2560×1440.
    if (w.screen_width > e.process.desktop_width || w.screen_height > e.process.desktop_height) {
        w.client_width = e.process.desktop_width / 2;
        w.client_height = e.process.desktop_height / 2;
    } else {
        w.client_width = w.screen_width;
        w.client_height = w.screen_height;
    }
    // The work buffer is sized to the client area, not to the screen.
    return reallocate_work_buffer(e, w.client_width, w.client_height) ? 0 : -1;
}

std::string local_time_text() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[32];
    // The "YYYY-MM-DD HH:MM:SS" form is 19 characters plus the terminator, which fits in 32 bytes.
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
    return buf;
}

}  // namespace

// engine_init returns 0 when the game is ready to run. It returns -1 when start-up stops, which
// includes the settings program and --info, neither of which is a failure. It returns 1 when the
// compiled files fail to load after the quit request has been issued.
int engine_init(Engine& e, const LaunchOptions& options) {
    // The trace opens first, so every later trace_line call is captured.
    if (options.trace) {
        const std::string path = trace_log_path();
        if (open_trace(e.trace, path)) e.host.tell_terminal("tracing to " + path);
        else e.host.tell_terminal("cannot write the trace file " + path);
    }
    if (!options.command_trace_path.empty()) {
        // "-" selects stdout. The deleter closes only a file opened here, and only flushes stdout.
        std::FILE* out = options.command_trace_path == "-" ? stdout : std::fopen(options.command_trace_path.c_str(), "w");
        if (out == nullptr) {
            e.host.tell_terminal("cannot write the command trace " + options.command_trace_path);
        } else {
            start_command_trace(e, std::shared_ptr<std::FILE>(out, [](std::FILE* f) {
                if (f != stdout) std::fclose(f);
                else std::fflush(f);
            }));
        }
    }
    fill_argument_table(e, options);
    trace_line(e, "start: " + host::utf8_to_sjis(options.game_folder) + " (" + e.host.name() + " host)");
    read_user_configuration(e);
    select_pixel_routines(e);
    probe_system(e);
    // OS version codes 1 through 19 get the refusal dialog, and start-up stops there.
    if (e.process.os_version_code >= 1 && e.process.os_version_code <= 19) {
        message_box(sjis(u8"エラー"), sjis(u8"Windows95/NT3.5/NT4 では起動できません。"));
        return -1;
    }
    build_pack_tables(e);

    // This slot is "" when no script argument was given, so none of the options below match.
    const std::string& first = e.process.arguments[1];
    if (equals_ignoring_case(first, "/nvcfg") || equals_ignoring_case(first, "--settings")) {
        start_settings_program(e);
        return -1;
    }
    if (equals_ignoring_case(first, "/info") || equals_ignoring_case(first, "--info")) {
        // The title is set before the report, so both the dialog and the terminal heading use it.
        // The report is fatal, so it sets the quit request. info_requested lets the caller tell
        // this case apart from a failure.
        e.errors.dialog_title = "License Information";
        report_error_plain(100000, true);
        e.info_requested = true;
        return -1;
    }

    if (open_pack_archives(e) != 0) return -1;
    // In packed mode the project folder is the program folder and no compiler is linked.
    if (e.process.packed_mode) {
        e.process.project_folder = e.process.program_folder;
    } else if (link_compiler(e) != 0) {
        return -1;
    }

    build_engine_tables(e);
    // Writability is tested only once project_folder has its final value.
    e.process.read_only_folder = !folder_is_writable(e.process.project_folder);
    init_window_records(e);
    if (read_compiled_configuration(e) != 0) return -1;
    // Geometry reads e.config.screen_width and screen_height, so the compiled configuration must
    // be read first.
    if (set_up_screen_geometry(e) != 0) return -1;

    e.windows[0].title = e.config.title;
    e.windows[0].show_on_first_frame = e.config.show_on_first_frame;
    if (!create_main_window(e)) {
        message_box(sjis(u8"エラー"), sjis(u8"ウィンドウが生成できませんでした。"));
        return -1;
    }
    e.host.show_cursor(false);
    e.host.show_cursor(true);
    // Full screen keeps the desktop's colour depth.
    e.display.full_screen_bit_depth = e.process.desktop_bit_depth;
    create_menu_bar_window(e);

    create_layer_tree(e);
    // The font list is built when text first needs it (text_state): asking the system for its
    // fonts costs a game that draws no text at its start.
    create_thread_tree(e);
    create_sound_tree(e);
    create_menu_tree(e);

    // A device that fails to open clears sound_enabled, so the initial sound requests below are
    // skipped.
    if (e.config.sound_enabled) e.config.sound_enabled = open_sound_device(e);
    open_joysticks(e);
    reset_frame_clock(e.clock, e.host.now_ms());
    e.process.start_time = local_time_text();

    if (e.user_config.renderer == Renderer::gpu) {
        // A report file of an earlier run would describe another machine or another start.
        std::remove("./info.txt");
        emit_system_report(e);
    }

    // Unlike the earlier failures, this one returns 1 and has already issued the quit request.
    if (load_compiled_files(e) != 0) {
        trace_line(e, "the compiled files could not be loaded");
        issue_quit_request();
        return 1;
    }
    trace_line(e, "compiled files loaded; running *SYSTEM_START");

    // Workers and threads start only after the compiled files have loaded.
    create_worker_pool(e);
    start_sound_thread(e);
    if (e.config.sound_enabled) post_initial_sound_requests(e);
    // Only in background script mode does the frame step run on its own thread. The main loop then
    // just pauses.
    if (e.config.background_script_mode) start_script_thread(e);
    reset_stopwatch_timers(e);

    start_gpu_or_fall_back(e);
    return 0;
}

// Shutdown waits first for the sound thread and then for the script thread to leave the running
// state, and joins the script thread. Only then does it set the quit request and release the
// subsystems, roughly in reverse of init.
void engine_shutdown(Engine& e) {
    const auto wait_for = [&e](ThreadCompletion& state, bool frame_thread) {
        for (;;) {
            {
                std::lock_guard<std::mutex> guard(e.engine_lock);
                // The state is read under engine_lock, and the lock is released before waiting, so
                // the thread can take it to store its finished state.
                if (state != ThreadCompletion::running) break;
            }
            // The frame thread may wait for the main thread's turn before it sees the quit.
            if (frame_thread) e.host.main_thread_pause();
            else e.host.sleep_ms(1);
        }
    };
    wait_for(e.sound_thread_state, false);
    wait_for(e.script_thread_state, true);
    join_script_thread(e);

    e.quit_request = true;
    stop_worker_pool(e);
    release_movies(e);
    if (e.user_config.renderer == Renderer::gpu) release_gpu_presentation(e);
    release_sound(e);
    destroy_menus(e);
    leave_full_screen(e);
    e.host.show_cursor(true);
    destroy_menu_bar_window(e);
}

}  // namespace nv
